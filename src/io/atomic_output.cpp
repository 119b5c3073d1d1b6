#include "io/atomic_output.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "io/file_digest.h"
#include "io/path_names.h"

namespace vgen {
namespace {

// The temporaries in flight. Creating one and registering it happen under the lock,
// so that the signal thread, once it holds the lock, sees every temporary there is,
// and no new one can appear: it never gives the lock back.
std::mutex registry_mutex;
std::set<std::string> registry;

const int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : handled_signals) sigaddset(&set, s);
  return set;
}

void write_text(const char* text) {
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

[[noreturn]] void end_by_signal(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal_number);  // so that a calling shell sees the signal, and stops its loop too
  ::_exit(128 + signal_number);
}

void watch_signals() {
  const sigset_t set = signal_set();
  int signal_number = 0;
  while (::sigwait(&set, &signal_number) != 0) {
  }
  registry_mutex.lock();  // held until the process ends: no temporary is created after this
  for (const auto& path : registry) ::unlink(path.c_str());
  write_text(signal_number == SIGINT ? "\nvelkor-gen: interrupted; no partial file is left behind\n"
                                     : "\nvelkor-gen: terminated; no partial file is left behind\n");
  end_by_signal(signal_number);
}

[[noreturn]] void fail(const std::string& path, int error) {
  throw OutputError("cannot write " + path + ": " + std::strerror(error));
}

// Creates and registers the temporary beside `path`, under the lock, so that the signal
// thread sees it from its first moment; its name goes to `temporary`.
int create_temporary(const std::string& path, std::string& temporary) {
  remove_stale_temporaries_of(path);
  std::string name = folder_of(path) + "/" + std::string(temporary_prefix) + name_of(path) + "." +
                     std::to_string(::getpid()) + ".XXXXXX";
  std::lock_guard<std::mutex> lock(registry_mutex);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) fail(path, errno);
  temporary = name;
  registry.insert(temporary);
  return fd;
}

void sync_folder_of(const std::string& path) {
  // Makes the renames durable; a failure here loses nothing already written.
  const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// PREFIX NAME.PID.XXXXXX -> PID, or 0.
long writer_of(const std::string& name) {
  const auto last = name.find_last_of('.');
  if (last == std::string::npos || last == 0) return 0;
  const auto before = name.find_last_of('.', last - 1);
  if (before == std::string::npos) return 0;
  const std::string digits = name.substr(before + 1, last - before - 1);
  if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  return std::stol(digits);
}

bool runs(long pid) { return pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// The target a symbolic link leads to, as a path (links within links resolved).
std::string link_target(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) throw OutputError("cannot write " + path + ": it is a symbolic link whose target cannot be reached (" +
                                   std::strerror(errno) + ")");
  std::string target = resolved;
  std::free(resolved);
  return target;
}

}  // namespace

OutputDestination output_destination(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno == ENOENT) return {path, false};
    fail(path, errno);
  }
  struct stat info = link;
  const bool is_link = S_ISLNK(link.st_mode);
  if (is_link && ::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT)
      throw OutputError("cannot write " + path +
                        ": it is a symbolic link to a missing file; name the file itself, or remove the link");
    fail(path, errno);
  }
  if (S_ISREG(info.st_mode)) return {is_link ? link_target(path) : path, false};
  if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) return {path, true};
  const char* what = S_ISDIR(info.st_mode)    ? "a folder"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                     : S_ISBLK(info.st_mode)  ? "a block device"
                                              : "not a regular file";
  throw OutputError("cannot write " + path + ": it is " + what + (is_link ? " (behind a symbolic link)" : "") +
                    "; velkor-gen writes regular files, FIFOs and character devices");
}

// The size from which write_out digests beside the writing, and from which a piece
// starts the direct writing (write_past_cache).
constexpr std::size_t kDigestBesideWrite = std::size_t{1} << 20;
// Direct writes: their offsets, lengths and memory in multiples of kDirectAlignment
// (the page, a multiple of the logical block of the disks we write to), gathered into
// kStagingBytes, against which a system call costs nothing.
constexpr std::size_t kDirectAlignment = 4096;
constexpr std::size_t kStagingBytes = std::size_t{8} << 20;

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd), block_(1 << 16) {
  setp(block_.data(), block_.data() + block_.size());
}

DescriptorBuffer::~DescriptorBuffer() {
  finish_digest();
  if (staging_) ::operator delete(staging_, std::align_val_t(kDirectAlignment));
}

void DescriptorBuffer::write_past_cache() { direct_allowed_ = true; }

bool DescriptorBuffer::set_direct(bool direct) {
  if (direct && !staging_) {
    staging_ = static_cast<char*>(::operator new(2 * kStagingBytes, std::align_val_t(kDirectAlignment), std::nothrow));
    if (!staging_) return direct_allowed_ = false;
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, direct ? flags | O_DIRECT : flags & ~O_DIRECT) != 0) {
    if (direct) return direct_allowed_ = false;
    error_ = errno;  // a descriptor that stays direct would fail the next partial write anyway
    return false;
  }
  direct_ = direct;
  return true;
}

bool DescriptorBuffer::put(const char* data, std::size_t size) {
  if (direct_) return stage(data, size);
  finish_digest();
  if (!direct_allowed_ || size < kDigestBesideWrite) return write_out(data, size);
  // Through the cache up to the next aligned offset, then direct.
  const std::size_t lead = std::min(size, (kDirectAlignment - written_ % kDirectAlignment) % kDirectAlignment);
  if (lead > 0 && !write_out(data, lead)) return false;
  if (size == lead) return true;
  if (!set_direct(true)) return write_out(data + lead, size - lead);
  return stage(data + lead, size - lead);
}

bool DescriptorBuffer::stage(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t n = std::min(size, kStagingBytes - staged_);
    std::memcpy(staging_ + filling_ * kStagingBytes + staged_, data, n);
    staged_ += n;
    data += n;
    size -= n;
    if (staged_ < kStagingBytes) break;
    staged_ = 0;
    const char* full = staging_ + filling_ * kStagingBytes;
    filling_ ^= 1;
    if (!write_staged(full)) return false;
    if (!direct_) {  // a direct write failed: the rest through the cache
      finish_digest();
      return write_out(data, size);
    }
  }
  return true;
}

bool DescriptorBuffer::write_staged(const char* block) {
  // Digested on a thread of its own while it is written and the other block fills: the
  // digest (about 1.6 GB/s) is then all the writing waits for.
  finish_digest();
  Sha256* const digest = digest_;
  if (digest) {
    try {
      digesting_ = std::thread([digest, block] { digest->add(std::string_view(block, kStagingBytes)); });
    } catch (const std::system_error&) {
    }
  }
  if (!digesting_.joinable()) return write_out(block, kStagingBytes);
  digest_ = nullptr;
  const bool ok = write_out(block, kStagingBytes);
  digest_ = digest;
  return ok;
}

void DescriptorBuffer::finish_digest() {
  if (digesting_.joinable()) digesting_.join();
}

bool DescriptorBuffer::unstage() {
  finish_digest();
  if (!direct_) return true;
  const char* block = staging_ + filling_ * kStagingBytes;
  const std::size_t aligned = staged_ / kDirectAlignment * kDirectAlignment, tail = staged_ - aligned;
  staged_ = 0;
  if (aligned > 0 && !write_out(block, aligned)) return false;
  if (direct_ && !set_direct(false)) return false;
  return tail == 0 || write_out(block + aligned, tail);
}

bool DescriptorBuffer::write_out(const char* data, std::size_t size) {
  // A large piece is digested on a thread of its own while the system takes it: the
  // digest of a large file then costs no time beside the writing. Without a thread, in turn.
  if (digest_ && size >= kDigestBesideWrite) {
    Sha256* digest = digest_;
    std::thread digesting;
    try {
      digesting = std::thread([digest, data, size] { digest->add(std::string_view(data, size)); });
    } catch (const std::system_error&) {
    }
    if (digesting.joinable()) {
      digest_ = nullptr;
      write_out(data, size);
      digest_ = digest;
      digesting.join();
      return error_ == 0;
    }
  }
  const std::uint64_t start = written_;
  while (size > 0 && error_ == 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (direct_ && (n < 0 || static_cast<std::size_t>(n) < size)) {
      // Refused or cut short (a file-size limit, a full disk, an alignment this disk does
      // not take): the rest, and everything after, through the cache, which reports the
      // cause as a write without O_DIRECT would.
      direct_allowed_ = false;
      if (!set_direct(false)) break;
      if (n < 0) continue;
    }
    if (n < 0) {
      error_ = errno;
      continue;
    }
    if (digest_) digest_->add(std::string_view(data, static_cast<std::size_t>(n)));
    written_ += static_cast<std::uint64_t>(n);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  // The disk starts on a large piece at once, so that the sync at the end waits for
  // little more than the last piece (no effect, and no error, on a FIFO or a device).
  // Direct writes are on the disk already.
  if (error_ == 0 && !direct_ && written_ - start >= kDigestBesideWrite)
    ::sync_file_range(fd_, static_cast<off64_t>(start), static_cast<off64_t>(written_ - start), SYNC_FILE_RANGE_WRITE);
  return error_ == 0;
}

bool DescriptorBuffer::drain() {
  const bool ok = put(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(block_.data(), block_.data() + block_.size());
  return ok;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorBuffer::xsputn(const char* data, std::streamsize size) {
  const auto room = static_cast<std::streamsize>(epptr() - pptr());
  if (size <= room) {
    std::memcpy(pptr(), data, static_cast<std::size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }
  // A large piece goes out directly, after what is buffered.
  if (!drain() || !put(data, static_cast<std::size_t>(size))) return 0;
  return size;
}

int DescriptorBuffer::sync() { return drain() && unstage() ? 0 : -1; }

AtomicFile::AtomicFile(std::string path, bool digest)
    : path_(std::move(path)),
      fd_(open_destination()),
      digest_(digest ? std::make_unique<Sha256>() : nullptr),
      buffer_(fd_),
      stream_(&buffer_) {
  buffer_.digest_into(digest_.get());
  if (!in_place_) buffer_.write_past_cache();
}

int AtomicFile::open_destination() {
  const OutputDestination destination = output_destination(path_);
  path_ = destination.path;
  in_place_ = destination.in_place;
  if (!in_place_) return create_temporary(path_, temporary_);
  // A FIFO blocks here until a reader opens it, as it does for any writer.
  int fd;
  do fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(path_, errno);
  renamed_ = true;  // nothing to rename or remove
  return fd;
}

std::uint64_t AtomicFile::bytes_written() {
  stream_.flush();
  return buffer_.written();
}

std::string AtomicFile::digest_hex() {
  stream_.flush();
  return digest_ ? digest_->hex() : std::string();
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (renamed_) return;
  std::lock_guard<std::mutex> lock(registry_mutex);
  ::unlink(temporary_.c_str());
  registry.erase(temporary_);
}

void AtomicFile::finish() {
  stream_.flush();
  if (buffer_.error() != 0) fail(path_, buffer_.error());
  if (!stream_) throw OutputError("cannot write " + path_);
  // A device or FIFO keeps its mode; fsync means nothing to it (EINVAL on /dev/null).
  if (!in_place_ && (::fchmod(fd_, 0644) != 0 || ::fsync(fd_) != 0)) fail(path_, errno);
  // close reports the write errors of some file systems (NFS, quotas) only here.
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) fail(path_, errno);
}

void AtomicFile::renamed_to_path() {
  renamed_ = true;
  registry.erase(temporary_);
}

void AtomicFile::commit(int hold_ms) {
  finish();
  if (in_place_) return;
  if (hold_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
  {
    std::lock_guard<std::mutex> lock(registry_mutex);
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail(path_, errno);
    renamed_to_path();
  }
  sync_folder_of(path_);
}

void commit_with_companion(AtomicFile& file, AtomicFile* companion, const std::string& companion_path) {
  file.finish();
  if (file.in_place_) return;
  if (companion) companion->finish();
  // The old companion, kept as a temporary, so that a failed rename of the file can put
  // it back. A companion is small; reading it costs nothing beside the file.
  std::optional<AtomicFile> old_companion;
  if (companion) {
    std::ifstream in(companion_path, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      old_companion.emplace(companion_path);
      const std::string bytes = text.str();
      old_companion->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      old_companion->finish();
    }
  }
  {
    // Held against the signal thread, which removes temporaries only under this lock.
    std::lock_guard<std::mutex> lock(registry_mutex);
    if (companion) {
      if (::rename(companion->temporary_.c_str(), companion->path_.c_str()) != 0) fail(companion->path_, errno);
      companion->renamed_to_path();
    }
    if (::rename(file.temporary_.c_str(), file.path_.c_str()) != 0) {
      const int error = errno;
      std::string restored = "the old companion is back";
      if (old_companion) {
        if (::rename(old_companion->temporary_.c_str(), old_companion->path_.c_str()) == 0)
          old_companion->renamed_to_path();
        else
          restored = "the new companion stays, and is refused beside the old file";
      } else if (companion) {
        ::unlink(companion_path.c_str());
        restored = "the new companion is removed again";
      }
      throw OutputError("cannot write " + file.path_ + ": " + std::strerror(error) +
                        (companion ? "; " + restored : std::string()));
    }
    file.renamed_to_path();
    if (!companion && ::unlink(companion_path.c_str()) != 0 && errno != ENOENT)
      throw OutputError("cannot remove the old companion " + companion_path + ": " + std::strerror(errno) + "; " +
                        file.path_ + " is written, and readers refuse the old companion beside it");
  }
  sync_folder_of(file.path_);
}

void write_file_atomically(const std::string& path, std::string_view bytes, int hold_ms) {
  AtomicFile file(path);
  file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.commit(hold_ms);
}

void remove_temporaries_on_signal() {
  // Once per process: a child made by fork has the flag but not the thread.
  static pid_t started_in = 0;
  if (started_in == ::getpid()) return;
  const sigset_t set = signal_set();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &set, &before);
  try {
    std::thread(watch_signals).detach();
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);  // the signals end the program as before
    throw;
  }
  started_in = ::getpid();
}

void remove_temporaries_and_exit(const char* message, int status) {
  registry_mutex.lock();  // held until the process ends, as by the signal thread
  for (const auto& path : registry) ::unlink(path.c_str());
  write_text(message);
  write_text("\n");
  ::_exit(status);
}

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

std::vector<TemporaryFile> find_temporaries(const std::string& folder) {
  std::vector<TemporaryFile> found;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, temporary_prefix.size(), temporary_prefix) != 0) continue;
    TemporaryFile file{name, writer_of(name), false, {}};
    file.stale = file.pid > 0 && !runs(file.pid);
    if (file.pid > 0) {  // PREFIX NAME.PID.XXXXXX
      const std::string tail = "." + std::to_string(file.pid) + ".";
      const auto at = name.rfind(tail);
      if (at != std::string::npos && at > temporary_prefix.size())
        file.target = name.substr(temporary_prefix.size(), at - temporary_prefix.size());
    }
    found.push_back(file);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(), [](const TemporaryFile& a, const TemporaryFile& b) { return a.name < b.name; });
  return found;
}

std::vector<TemporaryFile> remove_stale_temporaries_of(const std::string& path) {
  const std::string folder = folder_of(path);
  const std::string start = std::string(temporary_prefix) + name_of(path) + ".";
  std::vector<TemporaryFile> removed;
  for (const auto& file : find_temporaries(folder)) {
    if (!file.stale || file.name.compare(0, start.size(), start) != 0) continue;
    // PREFIX NAME.PID.XXXXXX: after NAME only the pid and the six random characters,
    // so that NAME.meta.json's temporaries are not taken for NAME's.
    const std::string rest = file.name.substr(start.size());
    const auto dot = rest.find('.');
    if (dot == std::string::npos || rest.find('.', dot + 1) != std::string::npos || rest.size() - dot - 1 != 6) continue;
    if (rest.substr(0, dot) != std::to_string(file.pid)) continue;
    if (::unlink((folder + "/" + file.name).c_str()) == 0) removed.push_back(file);
  }
  return removed;
}

std::vector<TemporaryFile> remove_stale_temporaries(const std::string& folder) {
  std::vector<TemporaryFile> removed;
  for (const auto& file : find_temporaries(folder))
    if (file.stale && ::unlink((folder + "/" + file.name).c_str()) == 0) removed.push_back(file);
  return removed;
}

}  // namespace vgen
