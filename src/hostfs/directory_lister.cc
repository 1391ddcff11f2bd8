// The lister's threads: each takes the next directory waiting, lists it
// through the host seam outside the lock, and puts its compact listing in
// its place.
#include "hostfs/directory_lister.h"

#include <algorithm>

#include "hostfs/directory_files.h"

namespace kordelan {

namespace {

constexpr size_t kMostWaitingPerThread = 2;  // directories that wait, and so descriptors held

// The compact form of `files`, without those shorter than `min_length`.
CompactListing Compact(const DirectoryFiles& files, int64_t min_length) {
  CompactListing listing;
  listing.listed = true;
  listing.identity = files.identity;
  size_t count = 0;
  size_t bytes = 0;
  for (const DirectoryFile& file : files.files) {
    if (file.length < min_length) continue;
    ++count;
    bytes += file.name.size() + 1;
  }
  listing.files.reserve(count);
  listing.names.reserve(bytes);
  for (const DirectoryFile& file : files.files) {
    if (file.length < min_length) continue;
    listing.files.push_back({file.length, static_cast<uint32_t>(listing.names.size())});
    listing.names += file.name;
    listing.names += '\0';
  }
  return listing;
}

}  // namespace

DirectoryLister::DirectoryLister(Host& host, int threads, int64_t min_length)
    : host_(host), min_length_(min_length) {
  for (int t = std::max(threads, 1); t > 0; --t) threads_.emplace_back([this] { Serve(); });
}

DirectoryLister::~DirectoryLister() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.empty() && busy_ == 0; });
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

size_t DirectoryLister::Submit(int dir_fd) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.size() < kMostWaitingPerThread * threads_.size(); });
  const size_t number = listings_.size();
  listings_.emplace_back();
  waiting_.emplace_back(number, dir_fd);
  changed_.notify_all();
  return number;
}

std::vector<CompactListing> DirectoryLister::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.empty() && busy_ == 0; });
  return std::move(listings_);
}

void DirectoryLister::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping, with nothing left
    const auto [number, dir_fd] = waiting_.front();
    waiting_.pop_front();
    ++busy_;
    changed_.notify_all();  // a place to wait is free
    lock.unlock();
    DirectoryFiles files;
    CompactListing listing;
    if (ListRegularFiles(host_, dir_fd, &files) == 0) listing = Compact(files, min_length_);
    host_.Close(dir_fd);  // only read: its close result tells nothing
    lock.lock();
    listings_[number] = std::move(listing);
    --busy_;
    changed_.notify_all();
  }
}

}  // namespace kordelan
