// File system refusals a test brings about without privileges of its own,
// and as root too (tests run as root in CI, where a folder's permissions
// alone stop nobody): a folder that refuses new files, a file that cannot be
// read, and a disk that takes no more than a few bytes of a file.
#pragma once

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

namespace test_faults {

// For this thread, while the scope lasts, root too is held to the permissions
// of files and folders: the capabilities by which it reads (Reads) or writes
// anywhere go from its effective set.
class TPermissionsHoldRoot {
 public:
  explicit TPermissionsHoldRoot(bool Reads) {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, kept_) == 0) {
      __user_cap_data_struct fewer[2] = {kept_[0], kept_[1]};
      fewer[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
      if (Reads) fewer[0].effective &= ~(1u << CAP_DAC_READ_SEARCH);
      dropped_ = ::syscall(SYS_capset, &header_, fewer) == 0;
    }
  }
  ~TPermissionsHoldRoot() {
    if (dropped_) ::syscall(SYS_capset, &header_, kept_);
  }
  TPermissionsHoldRoot(const TPermissionsHoldRoot&) = delete;
  TPermissionsHoldRoot& operator=(const TPermissionsHoldRoot&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct kept_[2]{};
  bool dropped_ = false;
};

// The folder takes no new file while the scope lasts: its write permission
// goes, and so does root's way past it.
class TReadOnlyFolder {
 public:
  explicit TReadOnlyFolder(std::string Dir) : dir_(std::move(Dir)) {
    struct stat st{};
    if (::stat(dir_.c_str(), &st) == 0) mode_ = st.st_mode & 07777;
    ::chmod(dir_.c_str(), 0555);
    held_.emplace(false);
  }
  ~TReadOnlyFolder() {
    held_.reset();
    ::chmod(dir_.c_str(), mode_);
  }
  TReadOnlyFolder(const TReadOnlyFolder&) = delete;
  TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

 private:
  std::string dir_;
  mode_t mode_ = 0755;
  std::optional<TPermissionsHoldRoot> held_;
};

// The file cannot be read by this thread while the scope lasts: its
// permissions go, and so does root's capability to read it all the same
// (the program's loads run on this thread).
class TUnreadableFile {
 public:
  explicit TUnreadableFile(std::string File) : file_(std::move(File)) {
    struct stat st{};
    if (::stat(file_.c_str(), &st) == 0) mode_ = st.st_mode & 07777;
    ::chmod(file_.c_str(), 0);
    held_.emplace(true);
  }
  ~TUnreadableFile() {
    held_.reset();
    ::chmod(file_.c_str(), mode_);
  }
  TUnreadableFile(const TUnreadableFile&) = delete;
  TUnreadableFile& operator=(const TUnreadableFile&) = delete;

 private:
  std::string file_;
  mode_t mode_ = 0644;
  std::optional<TPermissionsHoldRoot> held_;
};

// Writes past the first Bytes of any file fail while the scope lasts, as on
// a full disk (the system says the file is too large rather than the disk
// full): the process's file size limit, its signal ignored.
class TFullDisk {
 public:
  explicit TFullDisk(rlim_t Bytes) {
    ::getrlimit(RLIMIT_FSIZE, &kept_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = kept_;
    low.rlim_cur = Bytes;
    ::setrlimit(RLIMIT_FSIZE, &low);
  }
  ~TFullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &kept_);
    std::signal(SIGXFSZ, signal_);
  }
  TFullDisk(const TFullDisk&) = delete;
  TFullDisk& operator=(const TFullDisk&) = delete;

 private:
  rlimit kept_{};
  void (*signal_)(int) = SIG_DFL;
};

}  // namespace test_faults
