// Files that appear under their final name only when complete: the bytes stream into a
// temporary file in the same folder, are synced, and the temporary is renamed.
// A temporary's name carries the writer's process id, so that one left by a process
// that no longer runs (kill -9, a crash, a power cut) can be recognised and removed.
#ifndef VELKOR_IO_ATOMIC_OUTPUT_H
#define VELKOR_IO_ATOMIC_OUTPUT_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vgen {

class Sha256;

// A file that could not be written; the message names the file and the reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream buffer onto a file descriptor, in blocks of 64 KiB. A failed write puts the
// stream in its bad state and keeps the reason (errno) for the caller to report;
// nothing is thrown from inside the stream.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // For a regular file written from its start: once a large piece arrives, the bytes
  // go to the disk past the page cache (O_DIRECT), gathered in aligned blocks of
  // 8 MiB, and only the last partial 4 KiB of each flush through the cache. A fresh
  // page of the cache costs more to hand out than the disk takes to write it on
  // machines whose memory the host gives back while it is free (2.2 GB in 10 to 30 s
  // there, against 1 s direct). Where the file system refuses O_DIRECT, or a direct
  // write fails or stops short (ulimit -f), the bytes go through the cache as before,
  // so that the error the caller sees is the same.
  void write_past_cache();

  // The errno of the first failed write, or 0.
  int error() const { return error_; }
  // From now on every byte written out also goes into `digest` (kept by the caller); a
  // large piece written at once is digested on a thread of its own meanwhile.
  void digest_into(Sha256* digest) { digest_ = digest; }
  // The bytes written out so far.
  std::uint64_t written() const { return written_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool drain();
  bool put(const char* data, std::size_t size);  // into the staging block, or out
  bool stage(const char* data, std::size_t size);
  bool write_staged(const char* block);  // a full staging block
  void finish_digest();
  bool unstage();  // the staging block out, its last partial 4 KiB through the cache
  bool write_out(const char* data, std::size_t size);
  bool set_direct(bool direct);

  int fd_;
  int error_ = 0;
  std::uint64_t written_ = 0;
  Sha256* digest_ = nullptr;
  std::vector<char> block_;
  bool direct_allowed_ = false;  // write_past_cache, and no direct write has failed
  bool direct_ = false;          // the descriptor has O_DIRECT set
  char* staging_ = nullptr;      // two aligned blocks; the bytes after written_ in block filling_
  std::size_t staged_ = 0;
  int filling_ = 0;
  std::thread digesting_;        // of the block written last
};

// Where the bytes for `-o PATH` go. A regular file (or a new name) is replaced atomically;
// a symbolic link to one is followed, and its target replaced atomically in the target's
// folder, so that the link stays a link; a FIFO or a character device (/dev/null,
// /dev/stdout, a terminal), directly or behind a link, is written into as it is, the way
// any Unix tool writes into it, never replaced by a regular file.
struct OutputDestination {
  std::string path;              // the file replaced, or the FIFO or device written into
  bool in_place = false;         // a FIFO or character device: written into, no temporary
};

// Throws OutputError with the reason for what cannot be written: a folder, a socket, a
// block device, a link whose target is missing or unreachable.
OutputDestination output_destination(const std::string& path);

// A file written as a stream under a temporary name beside `path`, and put in place
// only by commit(): until then, and whenever anything fails, `path` is untouched.
// The temporary goes when the object does, and on a signal (remove_temporaries_on_signal).
// `path` is taken through output_destination: into a FIFO or device the stream goes
// directly, and commit() only flushes it. Creating the temporary first removes the
// stale temporaries of the same target (left by a process that no longer runs).
class AtomicFile {
 public:
  // Creates the temporary; throws OutputError naming `path` (no folder, no space, ...).
  // With `digest`, the SHA-256 of the bytes written is kept (digest_hex()).
  explicit AtomicFile(std::string path, bool digest = false);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The file replaced (a link's target), or the FIFO or device written into.
  const std::string& path() const { return path_; }
  bool in_place() const { return in_place_; }
  std::ostream& stream() { return stream_; }

  // The bytes written and, with `digest`, their SHA-256 (64 hex digits): call after
  // everything is written; flushes the stream.
  std::uint64_t bytes_written();
  std::string digest_hex();

  // Flushes and syncs the temporary and renames it to `path`. Throws OutputError with the
  // first write error (EFBIG under ulimit -f, ENOSPC, EIO, ...). `hold_ms` > 0 waits that
  // long before the rename (lets tests interrupt a complete, unrenamed write).
  void commit(int hold_ms = 0);

 private:
  friend void commit_with_companion(AtomicFile&, AtomicFile*, const std::string&);
  void finish();           // everything but the rename; throws OutputError
  void renamed_to_path();  // under the registry lock: forget the temporary

  int open_destination();  // the temporary, or the FIFO or device itself

  std::string path_;
  bool in_place_ = false;
  std::string temporary_;
  int fd_ = -1;
  bool renamed_ = false;
  std::unique_ptr<Sha256> digest_;
  DescriptorBuffer buffer_;
  std::ostream stream_;
};

// Puts a file and its companion in place together. The companion carries the file's
// SHA-256 and size and, as "previous", the companion it replaces (docs/series-meta.md):
// readers take the entry whose fingerprint the file has, so the file's rename alone
// commits the new pair. Both are finished (written and synced) before either is
// renamed; then, with SIGINT, SIGTERM and SIGHUP held off (the signal thread waits), the
// companion is renamed, then the file. A failed companion rename changes nothing; a
// failed file rename puts the old companion back (a copy of it is made, as a temporary,
// before the renames). SIGKILL or a crash between the two renames leaves the old file
// beside the new companion, whose "previous" entry describes it.
// Without a companion (nullptr), a file at `companion_path` is removed right after the
// rename; if that fails, the new file stays and the error says that the old companion
// no longer describes it (readers refuse it by its fingerprint). Into a FIFO or device
// (file.in_place()) no companion is written. Throws OutputError.
void commit_with_companion(AtomicFile& file, AtomicFile* companion, const std::string& companion_path);

// Writes `bytes` to `path` atomically, replacing an existing file. On any failure
// throws OutputError and leaves neither a temporary nor a changed `path` behind.
// `hold_ms` as for AtomicFile::commit.
void write_file_atomically(const std::string& path, std::string_view bytes, int hold_ms = 0);


// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and in every thread it
// starts afterwards (call it before starting any), and starts a thread that waits for
// them. On a signal that thread stops all further temporaries from being created,
// removes every temporary of the process, whatever its state, says so on standard
// error and ends the process by the same signal. Later calls in the same process do
// nothing. Call it from the main thread.
void remove_temporaries_on_signal();

// Removes every temporary of the process, writes `message` and a line break to standard
// error and ends the process with `status`, without unwinding: for a failure deep inside
// code that cannot throw (a library's allocation). Safe with no memory left.
[[noreturn]] void remove_temporaries_and_exit(const char* message, int status);

// Makes a file-size limit (ulimit -f) an ordinary write error, EFBIG, which the writer
// reports, instead of the signal SIGXFSZ, which would end the process on the spot.
void ignore_file_size_signal();

// The prefix of every temporary's file name: PREFIX NAME.PID.XXXXXX.
constexpr std::string_view temporary_prefix = ".velkor-gen-";

struct TemporaryFile {
  std::string name;   // file name inside the folder
  long pid = 0;       // its writer; 0 when the name carries none
  bool stale = false; // its writer no longer runs
  std::string target; // the name of the file it was to become (NAME); empty when unknown
};

// The temporaries in the folder, sorted by name.
std::vector<TemporaryFile> find_temporaries(const std::string& folder);

// Removes the stale temporaries in the folder; returns those removed.
std::vector<TemporaryFile> remove_stale_temporaries(const std::string& folder);

// Removes the stale temporaries of the file `path` only (PREFIX NAME.PID.XXXXXX with
// NAME its name); returns those removed.
std::vector<TemporaryFile> remove_stale_temporaries_of(const std::string& path);

}  // namespace vgen

#endif
