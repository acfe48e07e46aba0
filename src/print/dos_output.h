#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "print/control_bytes.h"

namespace guideprint {

/// Where a dos_output sends its blocks: standard output, or memory in tests and the fuzzer.
class byte_sink {
 public:
  virtual ~byte_sink() = default;
  /// Writes all `size` bytes. Returns 0, or the errno value of the failure.
  virtual int write(const char* data, std::size_t size) = 0;
  /// Makes sure that `size` bytes in all can be written, before the first goes out, where the
  /// destination can tell. Returns 0, or the errno value that writing them would fail with.
  virtual int reserve(std::uint64_t /*size*/) { return 0; }
  /// Closes the destination, once. Returns 0, or the errno value of the failure.
  virtual int close() { return 0; }
};

/// The system calls a descriptor_sink makes, as write(2) and close(2) return: tests put in
/// their own to drive the loops with short, interrupted and failing calls.
struct output_calls {
  std::ptrdiff_t (*write)(int descriptor, const char* data, std::size_t size);
  int (*close)(int descriptor);
};

/// The system's own write and close.
extern const output_calls system_output_calls;

/// Writes to a file descriptor, retrying short and interrupted writes.
class descriptor_sink final : public byte_sink {
 public:
  explicit descriptor_sink(int descriptor, const output_calls& calls = system_output_calls)
      : descriptor_(descriptor), calls_(calls) {}
  int write(const char* data, std::size_t size) override;
  /// Closes the descriptor with one call, never retried: after EINTR its state is unknown, and
  /// a second close could close a descriptor opened since.
  int close() override;

 private:
  int descriptor_;
  const output_calls& calls_;
};

/// Appends to a string; for tests and the fuzzer.
class string_sink final : public byte_sink {
 public:
  int write(const char* data, std::size_t size) override;
  std::string bytes;
};

/// The DOS text output stream: every LF goes out as CR LF, every other byte as it is.
/// Output is gathered in one fixed block and handed to the sink when the block is full or on
/// flush(). The first failure is kept; everything written after it is dropped.
class dos_output {
 public:
  static constexpr std::size_t block_size = 128 * 1024;

  explicit dos_output(byte_sink& sink) : sink_(sink), block_(new char[block_size]) {}
  dos_output(const dos_output&) = delete;
  dos_output& operator=(const dos_output&) = delete;

  /// Writes `text` (any bytes, NUL included), each LF as CR LF.
  void write(std::string_view text);
  /// Writes `count` spaces.
  void write_spaces(std::size_t count);
  /// Writes `count` line ends (CR LF each).
  void write_line_ends(std::size_t count);
  /// Writes one line: `text`, which holds no LF (a line read never does), then CR LF.
  void write_line(std::string_view text) {
    assert(text.empty() || std::memchr(text.data(), LF, text.size()) == nullptr);
    put(text.data(), text.size());
    end_line();
  }
  /// Writes one line end, CR LF.
  void end_line() {
    if (block_size - used_ >= 2) {
      block_[used_] = CR;
      block_[used_ + 1] = LF;
      used_ += 2;
    } else {
      write_line_ends(1);
    }
  }
  /// Room for bytes to be stored directly, as they are: all that the block has left, at least
  /// `least` bytes (at most block_size), emptying the block first when it has less. Sets `room`
  /// to its size; nullptr when the block could not be emptied. Bytes stored count once passed
  /// to commit().
  char* reserve(std::size_t least, std::size_t& room) {
    if (block_size - used_ < least && !flush()) return nullptr;
    if (failed()) return nullptr;
    room = block_size - used_;
    return block_.get() + used_;
  }
  /// Counts `size` bytes stored at reserve() as written.
  void commit(std::size_t size) { used_ += size; }
  /// Hands the gathered bytes to the sink. Returns false when this or any earlier write failed.
  bool flush();
  /// Flushes, then closes the sink, whose failure counts as a failed write (a file system may
  /// report a lost write only then), except EBADF when no byte was ever handed to the sink: a
  /// closed standard output that nothing was written to. Returns false when anything failed.
  bool close();

  /// Bytes written so far: those handed to the sink and those gathered for it.
  std::uint64_t bytes_written() const { return handed_ + used_; }

  bool failed() const { return error_number_ != 0; }
  /// The errno value of the first failed write, or 0.
  int error_number() const { return error_number_; }

 private:
  /// Appends bytes as they are; the common case, room in the block, costs one copy.
  void put(const char* data, std::size_t size) {
    if (size <= block_size - used_) {
      if (size != 0) std::memcpy(block_.get() + used_, data, size);  // data may be null then
      used_ += size;
    } else {
      append(data, size);
    }
  }
  void append(const char* data, std::size_t size);

  byte_sink& sink_;
  /// On the heap, exactly block_size bytes: a store past it is one the sanitizers see.
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  std::uint64_t handed_ = 0;  // bytes handed to the sink
  int error_number_ = 0;
};

}  // namespace guideprint
