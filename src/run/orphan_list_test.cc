/*
 * Builds areas by hand and compares the whole list that OrphanListLines makes of them, so wording,
 * order and number of lines all count. No directory is read: the inode numbers in each row decide
 * which directories and files are the same. Listed and Unlisted make the two kinds of area a row
 * can mix.
 */
#include "run/orphan_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kordelan {
namespace {

// An area whose directory `directory` (an inode of device 1) was listed
// with `files` (name and inode), and whose records give the names `named`.
AreaOrphans Listed(const std::string& database_name, const std::string& shown, ino_t directory,
                   const std::vector<std::pair<std::string, ino_t>>& files,
                   const std::set<std::string>& named = {}) {
  AreaOrphans area;
  area.database_name = database_name;
  area.shown = shown;
  // The empty test comes first because back() needs a character. "b" becomes "b/", while "a/" and
  // "" stay as they are.
  area.shown_prefix = shown.empty() || shown.back() == '/' ? shown : shown + "/";
  area.listing = AreaListing::Listed;
  // Areas given the same number here count as one directory, whatever path they show.
  area.directory.identity = {1, directory};
  for (const auto& [name, inode] : files) area.directory.files.push_back({name, {1, inode}});
  // Names must be given in capitals, since the list looks up each file's capitalised name: "f" is
  // found as "F".
  area.named = named;
  return area;
}

// Identity, files and names keep their defaults, as the line for such an area uses only its name,
// listing state and shown path.
AreaOrphans Unlisted(const std::string& database_name, const std::string& shown,
                     AreaListing listing) {
  AreaOrphans area;
  area.database_name = database_name;
  area.shown = shown;
  area.listing = listing;
  return area;
}

// In the first row the two equal areas are told apart by their address, so the second only refers
// to the first and the total stays 1. In the third, inode 30 turns up in directories 10, 20 and 5
// and gives one shared line, while inode 31 has a single place and gives none.
TEST(OrphanListLines, CountEachDirectoryOnceAndShowWhereAFileIsShared) {
  struct {
    const char* name;
    std::vector<AreaOrphans> areas;
    std::vector<std::string> lines;
  } cases[] = {
      {"an area processed twice counts its directory once",
       {Listed("A.DIR", "dl/a", 10, {{"x.zip", 11}}), Listed("A.DIR", "dl/a", 10, {{"x.zip", 11}})},
       {"A.DIR: 'dl/a/x.zip' named by no record", "A.DIR: 1 of 1 files orphaned",
        "A.DIR: directory 'dl/a' is that of A.DIR; its files are counted there",
        "Orphans: 1 files in 2 areas; 0 files shared"}},
      {"two names of one file in one directory are no shared file",
       {Listed("A.DIR", "dl/a", 10, {{"one.zip", 11}, {"two.zip", 11}}, {"ONE.ZIP"})},
       {"A.DIR: 'dl/a/two.zip' named by no record", "A.DIR: 1 of 2 files orphaned",
        "Orphans: 1 files in 1 areas; 0 files shared"}},
      {"a file in three directories is one line with every place",
       {Listed("A.DIR", "a/", 10, {{"f", 30}}, {"F"}), Listed("B.DIR", "b", 20, {{"g", 30}}, {"G"}),
        Listed("C.DIR", "", 5, {{"F", 30}, {"h", 31}}, {"F", "H"})},
       {"A.DIR: 0 of 1 files orphaned", "B.DIR: 0 of 1 files orphaned",
        "C.DIR: 0 of 2 files orphaned", "Shared file: A.DIR 'a/f', B.DIR 'b/g', C.DIR 'F'",
        "Orphans: 0 files in 3 areas; 1 files shared"}},
      {"areas whose directories were not listed",
       {Unlisted("A.DIR", "", AreaListing::NoPathEnd),
        Unlisted("B.DIR", "dl/none/", AreaListing::NoDirectory),
        Unlisted("C.DIR", "", AreaListing::NotListed)},
       {"A.DIR: the area's path has no end; its files were not listed",
        "B.DIR: no directory 'dl/none/'; its files were not listed",
        "C.DIR: directory '.' could not be read; its files were not listed",
        "Orphans: 0 files in 3 areas; 0 files shared"}},
      {"no area", {}, {"Orphans: 0 files in 0 areas; 0 files shared"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrphanListLines(c.areas), c.lines) << c.name;
  }
}

}  // namespace
}  // namespace kordelan
