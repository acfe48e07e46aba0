#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "print/slack.h"

namespace guideprint {

/// Longest line that one read returns, in characters; longer lines come in pieces of this size.
inline constexpr std::size_t max_line_length = 159;

/// Where a dos_input takes its bytes from: standard input, or memory in tests and the fuzzer.
class byte_source {
 public:
  virtual ~byte_source() = default;
  /// Reads up to `capacity` bytes into `buffer`. Returns the count, 0 at the end of the data,
  /// or -1 with errno set.
  virtual std::ptrdiff_t read(char* buffer, std::size_t capacity) = 0;
};

/// The system call a descriptor_source makes, as read(2) returns: tests put in their own to
/// drive the loop with short, interrupted and failing reads.
using read_call = std::ptrdiff_t (*)(int descriptor, char* buffer, std::size_t capacity);

/// The system's own read.
std::ptrdiff_t system_read(int descriptor, char* buffer, std::size_t capacity);

/// Reads a file descriptor, retrying interrupted reads.
class descriptor_source final : public byte_source {
 public:
  explicit descriptor_source(int descriptor, read_call read = system_read)
      : descriptor_(descriptor), read_(read) {}
  std::ptrdiff_t read(char* buffer, std::size_t capacity) override;

 private:
  int descriptor_;
  read_call read_;
};

/// Reads bytes held in memory, at most `piece` bytes per read (tests use small pieces to cross
/// block boundaries everywhere).
class memory_source final : public byte_source {
 public:
  explicit memory_source(std::string_view bytes, std::size_t piece = SIZE_MAX)
      : bytes_(bytes), piece_(piece) {}
  std::ptrdiff_t read(char* buffer, std::size_t capacity) override;

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

enum class read_status { line, end, error };

/// The DOS text input stream: CR bytes are dropped, a 0x1A byte ends the input, lines end at LF.
/// Bytes are read in large blocks into one fixed buffer; lines are handed out as views into it.
class dos_input {
 public:
  static constexpr std::size_t block_size = 128 * 1024;

  explicit dos_input(byte_source& source) : source_(source) {}
  dos_input(const dos_input&) = delete;
  dos_input& operator=(const dos_input&) = delete;

  /// Reads the next line into `line`, without its LF: at most 159 characters, stopping after an
  /// LF or when 159 are stored (a 159-character line leaves its LF to the next read, which gives
  /// an empty line). The view stays valid until the next call. Returns end when no bytes are
  /// left, error (once, and from then on) when the source fails.
  read_status read_line(std::string_view& line);
  /// Whether the line just read is a piece that its line goes on after: 159 characters whose LF
  /// was not taken with them. Joined up to the first piece that is not cut, the pieces are the
  /// whole line; a 159-character line is cut too, and its LF gives the empty piece that ends it.
  bool line_cut() const { return line_cut_; }

  /// The bytes already read but not yet handed out, CRs still in them (they are dropped as lines
  /// are read); the scan_slack bytes after them stay readable. Reads nothing.
  std::string_view buffered() const { return {block_.data() + start_, end_ - start_}; }
  /// Hands out the first `count` buffered bytes, as if lines holding them had been read.
  void consume(std::size_t count) { start_ += count; }

  /// Where the byte at `p`, in the line just read, stands in the source, from its first byte.
  /// Exact for a source that holds no CR: a line holding one is cleaned in place, which moves
  /// its bytes.
  std::uint64_t source_offset(const char* p) const {
    return bytes_read_ - static_cast<std::uint64_t>(block_.data() + end_ - p);
  }

  bool failed() const { return error_number_ != 0; }
  /// The errno value of the failed read, or 0.
  int error_number() const { return error_number_; }

 private:
  /// Moves the bytes not handed out to the start of the block and reads more after them.
  /// Returns false when the source fails.
  bool refill();
  /// Takes the next line, dropping its CRs in place: the slow way, for lines with a CR other
  /// than the one before their LF. Returns false, keeping the cleaned start, when the bytes read
  /// end inside the line.
  bool take_cleaned_line(std::string_view& line);

  byte_source& source_;
  std::array<char, block_size + scan_slack> block_{};  // reads fill block_size at most
  std::size_t start_ = 0;                              // first byte not yet handed out
  std::size_t end_ = 0;                                // end of the bytes read
  std::uint64_t bytes_read_ = 0;                       // from the source, those up to end_
  bool source_done_ = false;
  bool line_cut_ = false;  // the last line read is a piece, its line going on
  int error_number_ = 0;
};

}  // namespace guideprint
