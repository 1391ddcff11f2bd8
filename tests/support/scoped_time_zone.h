// The process's time zone set for a scope and put back after it, for the
// tests of what a run counts in local time.
#ifndef TESTS_SUPPORT_SCOPED_TIME_ZONE_H_
#define TESTS_SUPPORT_SCOPED_TIME_ZONE_H_

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kordelan {

class ScopedTimeZone {
 public:
  // `zone` as TZ spells it ("UTC0", "EST5EDT,M3.2.0,M11.1.0").
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace kordelan

#endif  // TESTS_SUPPORT_SCOPED_TIME_ZONE_H_
