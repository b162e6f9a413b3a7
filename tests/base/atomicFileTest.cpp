// Saving through a temporary file: what the replaced file keeps (permissions, owner, links), the
// temporary name (fixed, within the name limit, reused after a killed save) and the reasons given.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/atomicFile.h"
#include "tests/base/baseTestUtil.h"

namespace {
using basetest::readText;
using basetest::ScratchFolder;
using basetest::writeText;

bool save(const std::string& path, const std::string& text, std::string* reason = nullptr) {
  return writeFileAtomically(path, text.data(), text.size(), reason);
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(AtomicFile, ReplacedFileKeepsItsPermissionsAndOwner) {
  const mode_t modes[] = {0600, 0640, 0644, 0700, 0664};
  for (const mode_t mode : modes) {
    SCOPED_TRACE(mode);
    ScratchFolder folder("zavAtomicMode");
    const std::string path = folder / "song.zav";
    writeText(path, "old");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(save(path, "new"));
    EXPECT_EQ(statOf(path).st_mode & 07777, mode);
    EXPECT_EQ(readText(path), "new");
  }
  // A file of another owner keeps its owner where the system allows the change (as root here, or
  // the group of a user who belongs to it).
  ScratchFolder folder("zavAtomicOwner");
  const std::string path = folder / "shared.zav";
  writeText(path, "old");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), 1234, 4321), 0);
  }
  const struct stat before = statOf(path);
  ASSERT_TRUE(save(path, "new"));
  EXPECT_EQ(statOf(path).st_uid, before.st_uid);
  EXPECT_EQ(statOf(path).st_gid, before.st_gid);
}

TEST(AtomicFile, NewFileGetsTheOrdinaryPermissions) {
  ScratchFolder folder("zavAtomicNew");
  const mode_t mask = umask(022);
  ASSERT_TRUE(save(folder / "new.zav", "x"));
  umask(mask);
  EXPECT_EQ(statOf(folder / "new.zav").st_mode & 07777, 0644u);
}

TEST(AtomicFile, SavingThroughSymbolicLinksUpdatesTheFileTheyPointTo) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link name -> what it holds
    std::string saved;    // the name the save goes to
    std::string written;  // the regular file that must hold the new bytes
  };
  const Case cases[] = {
      {"relative link", {{"link.zav", "real.zav"}}, "link.zav", "real.zav"},
      {"chain of links", {{"a.zav", "b.zav"}, {"b.zav", "sub/real.zav"}}, "a.zav", "sub/real.zav"},
      {"link to a file not there yet", {{"dangling.zav", "sub/later.zav"}}, "dangling.zav",
       "sub/later.zav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder("zavAtomicLink");
    std::filesystem::create_directories(folder.path() / "sub");
    writeText(folder / "real.zav", "old");
    writeText(folder / "sub/real.zav", "old");
    for (const auto& [link, to] : c.links) {
      ASSERT_EQ(symlink(to.c_str(), (folder / link).c_str()), 0);
    }
    ASSERT_TRUE(save(folder / c.saved, "new"));
    EXPECT_TRUE(S_ISLNK(statOf(folder / c.saved).st_mode));
    EXPECT_TRUE(S_ISREG(statOf(folder / c.written).st_mode));
    EXPECT_EQ(readText(folder / c.written), "new");
  }
  // An absolute link into another folder: the temporary file is made beside the real file.
  ScratchFolder home("zavAtomicHome"), elsewhere("zavAtomicElsewhere");
  writeText(elsewhere / "real.zav", "old");
  ASSERT_EQ(symlink((elsewhere / "real.zav").c_str(), (home / "link.zav").c_str()), 0);
  ASSERT_TRUE(save(home / "link.zav", "new"));
  EXPECT_EQ(readText(elsewhere / "real.zav"), "new");
  EXPECT_EQ(home.names(), std::vector<std::string>{"link.zav"});
  EXPECT_EQ(elsewhere.names(), std::vector<std::string>{"real.zav"});
}

TEST(AtomicFile, HardLinksAreSplitTheOtherNameKeepsTheOldContent) {
  ScratchFolder folder("zavAtomicHard");
  writeText(folder / "one.zav", "old");
  ASSERT_EQ(link((folder / "one.zav").c_str(), (folder / "two.zav").c_str()), 0);
  ASSERT_TRUE(save(folder / "one.zav", "new"));
  EXPECT_EQ(readText(folder / "one.zav"), "new");
  EXPECT_EQ(readText(folder / "two.zav"), "old");
}

TEST(AtomicFile, LongNamesSaveAndTheTemporaryNameFitsTheLimit) {
  for (const size_t length : {size_t{200}, size_t{247}, size_t{248}, size_t{250}, size_t{255}}) {
    SCOPED_TRACE(length);
    ScratchFolder folder("zavAtomicLong");
    const std::string name = std::string(length - 4, 'n') + ".zav";
    std::string reason;
    EXPECT_TRUE(save(folder / name, "tune", &reason)) << reason;
    EXPECT_EQ(folder.names(), std::vector<std::string>{name});
  }
  // The temporary name: fixed for a target, hidden, within the limit, distinct for names that
  // share a long start.
  EXPECT_EQ(temporaryPathFor("dir/song.zav", 255), "dir/.song.zav.zavtmp");
  EXPECT_EQ(temporaryPathFor("song.zav", 255), ".song.zav.zavtmp");
  const std::string longA = std::string(250, 'a') + "1", longB = std::string(250, 'a') + "2";
  const std::string tempA = temporaryPathFor("/x/" + longA, 255);
  EXPECT_EQ(tempA, temporaryPathFor("/x/" + longA, 255));
  EXPECT_NE(tempA, temporaryPathFor("/x/" + longB, 255));
  EXPECT_EQ(tempA.size() - 3, 255u);
  EXPECT_LE(temporaryPathFor("/x/" + longA, 143).size() - 3, 143u);
  // A name past the folder's limit is refused with the reason.
  ScratchFolder folder("zavAtomicTooLong");
  std::string reason;
  EXPECT_FALSE(save(folder / std::string(256, 'x'), "tune", &reason));
  EXPECT_EQ(reason, "File name too long");
  EXPECT_TRUE(folder.names().empty());
}

TEST(AtomicFile, KilledSavesLeaveOneTemporaryFileThatTheNextSaveRemoves) {
  ScratchFolder folder("zavAtomicKilled");
  const std::string path = folder / "song.wav";
  writeText(path, "old");
  for (int run = 0; run < 3; ++run) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AtomicFileWriter writer;
      if (writer.open(path)) writer.write("partial", 7);
      raise(SIGKILL);  // killed before the commit
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readText(path), "old");
    EXPECT_EQ(folder.names().size(), 2u);  // the target and one temporary file, however many runs
  }
  ASSERT_TRUE(save(path, "new"));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"song.wav"});
  EXPECT_EQ(readText(path), "new");
}

TEST(AtomicFile, ASaveRunningKeepsASecondSaveOfTheSameFileOff) {
  ScratchFolder folder("zavAtomicBusy");
  const std::string path = folder / "song.zav";
  AtomicFileWriter first;
  ASSERT_TRUE(first.open(path));
  ASSERT_TRUE(first.write("first", 5));
  AtomicFileWriter second;
  EXPECT_FALSE(second.open(path));
  EXPECT_EQ(second.failureReason(), "another save of this file is running");
  ASSERT_TRUE(first.commit());
  EXPECT_EQ(readText(path), "first");
  ASSERT_TRUE(second.open(path));
  ASSERT_TRUE(second.write("second", 6));
  ASSERT_TRUE(second.commit());
  EXPECT_EQ(readText(path), "second");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"song.zav"});
}

TEST(AtomicFile, TargetsThatAreNoRegularFileAreRefusedWithTheReason) {
  ScratchFolder folder("zavAtomicOdd");
  std::filesystem::create_directories(folder.path() / "folder.zav");
  ASSERT_EQ(mkfifo((folder / "pipe.zav").c_str(), 0644), 0);
  struct Case {
    std::string path, reason;
  };
  const Case cases[] = {
      {folder / "folder.zav", "is a folder"},
      {folder / "pipe.zav", "not a regular file"},
      {folder / "no/such/dir.zav", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reason;
    EXPECT_FALSE(save(c.path, "x", &reason));
    EXPECT_EQ(reason, c.reason);
  }
  EXPECT_TRUE(S_ISFIFO(statOf(folder / "pipe.zav").st_mode));
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"folder.zav", "pipe.zav"}));
}
}  // namespace
