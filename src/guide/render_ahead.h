#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "guide/body_renderer.h"
#include "guide/dos_input.h"
#include "print/line_copy.h"

namespace guideprint {

/// What the lines of a guide are rendered under, besides the mode: whether a node is open,
/// the node's style, and the emphasis.
struct render_state {
  bool operator==(const render_state&) const = default;

  bool in_node = false;
  render_style style;
  emphasis flags;
};

/// One step of a region rendered ahead; the steps are replayed in order. Left uninitialised
/// until used (see rendered_region).
struct region_step {
  enum class kind : std::uint8_t { lines, node, end_of_node };

  kind what;
  std::uint32_t count;   // lines: how many rendered lines come next
  std::uint32_t offset;  // node: where its line starts in the region's node_text
  std::uint32_t size;    // node: the size of its line
  // A node whose line starts an input line is a place to take the region from: the node
  // line sets all of the state but the emphasis.
  bool resumable;  // node: whether it is such a place
  // node: the emphasis before it
  bool bold_on_before;
  bool underline_on_before;
  std::uint32_t input_offset;    // node: where its input line starts in the region
  std::uint32_t lines_before;    // node: rendered lines before it
  std::uint32_t written_before;  // node: output bytes before it
};

/// Whole lines of the input rendered before their turn: the bytes of the body lines (each
/// with its CR LF), the size of each, and the node lines and end-of-node lines between them.
/// Only what is used is ever touched, so the worst-case arrays cost no memory until needed.
struct rendered_region {
  /// Input bytes of one region at most.
  static constexpr std::size_t max_input = 112 * 1024;

  render_state start_state;      // what the region was rendered from
  render_state end_state;        // what it leaves after its last line
  bool opens_with_node = false;  // whether its first line is a node line
  std::size_t consumed = 0;      // input bytes taken: whole lines, each with its line end
  std::size_t step_count = 0;
  // Every step takes a line; a node step and an end-of-node step take 7 bytes or more, and
  // between two of them stands at most one step of lines.
  std::array<region_step, 2 * (max_input / 7) + 2> steps;
  std::array<std::uint16_t, max_input> line_sizes;
  // Three bytes a character, and two for a line end: a line of 159 characters and its LF
  // give one byte more than three times their 160 (the LF starts an empty line).
  std::array<char, 3 * max_input + max_input / 128 + line_copy_slack> output;
  std::array<char, max_input> node_text;  // the node lines, one after another
};

/// Renders the whole lines at the start of `in` (`size` bytes at most max_input, as read, with
/// no 0x1A, the line_copy_slack bytes after them readable) as the conversion would from `state`
/// on: body lines of a node, node lines, end-of-node lines and lines outside any node
/// (dropped); long lines in the pieces the input stream cuts them into. Stops at the first
/// line whose LF is not within `size`. Never changes the input.
void render_region(const char* in,
                   std::size_t size,
                   bool plain_mode,
                   const render_state& state,
                   rendered_region& region);

/// A count that one thread raises and another waits for: the waiter spins for a short while,
/// then sleeps.
class turn_counter {
 public:
  std::uint32_t value() const { return value_.load(std::memory_order_acquire); }
  /// Sets the count to `value` and wakes the waiter; what was written before is seen by it.
  void raise_to(std::uint32_t value);
  /// Waits until the count is `value`.
  void wait_for(std::uint32_t value);

 private:
  std::atomic<std::uint32_t> value_{0};
  std::mutex mutex_;
  std::condition_variable raised_;
};

/// The bytes of a guide read in turns by the conversion and by a thread of its own: the
/// conversion reads a block through this source, then the thread reads the next block and
/// renders its whole lines (from its first LF to its last) while the conversion converts the
/// block before. The conversion then takes the rendered region instead of its bytes when the
/// region was rendered from the state it is in there; otherwise it reads the bytes as usual,
/// and takes the rest of the region from a later node line whose emphasis before it fits.
/// Every read of the underlying source happens in the order of the input.
class ahead_reader final : public byte_source {
 public:
  /// Input bytes the thread reads at most at a time. The conversion reads a whole block of its
  /// input stream, a little more: it also writes the thread's regions.
  static constexpr std::size_t block_size = rendered_region::max_input;

  /// Starts the thread that reads from `source` in turn. Returns null when the system cannot
  /// start one.
  static std::unique_ptr<ahead_reader> start_thread(byte_source& source, bool plain_mode);
  /// Waits for the block in hand and ends the thread.
  ~ahead_reader() override;
  ahead_reader(const ahead_reader&) = delete;
  ahead_reader& operator=(const ahead_reader&) = delete;

  /// Hands out the input in order: a block read now, then the thread's block.
  std::ptrdiff_t read(char* buffer, std::size_t capacity) override;

  /// The region rendered ahead, once rendered (waits for it), when the bytes handed out so far
  /// end right before its first line (`from_step` 0) or, after it was offered there, right
  /// before a node line that can be taken from (`from_step` the node's step). Null when there
  /// is none, or it was offered here before.
  const rendered_region* region_here(std::size_t& from_step);
  /// Skips `count` bytes from here: the lines from here were taken from the rendering.
  void skip(std::size_t count) { handed_out_ += count; }
  /// Renders each region as inside a node of the common style, with the emphasis that the
  /// conversion, at `state`, has when the block before it is read (emphasis left on lasts
  /// long); without emphasis while `state` is null.
  void follow(const render_state* state) { followed_ = state; }

 private:
  explicit ahead_reader(byte_source& source, bool plain_mode);
  /// The thread: reads a block when allowed, then renders its region.
  void run();
  /// Finds the region of the block just read: none when it holds a 0x1A (the input ends there).
  void find_region();
  /// Where in the block the bytes handed out next stop: before the region, and once it was
  /// offered, before each node line it can be taken from.
  std::size_t next_stop();
  /// Where the next node the region can be taken from starts in the block, not counting one
  /// offered here already; the end of the block when none is left. Only once rendered.
  std::size_t next_resumable_node();

  byte_source& source_;
  bool plain_mode_;
  bool thread_block_next_ = false;  // whether the next bytes come from the thread's block
  std::size_t offered_at_ = 0;      // where the region was last offered; 0 for not yet
  std::size_t next_node_ = 0;       // the first step not yet passed, for the next node
  std::size_t handed_out_ = 0;      // bytes of the thread's block handed out or skipped
  // The thread's block, written by the thread between reads_allowed_ and blocks_read_.
  std::unique_ptr<std::array<char, block_size + line_copy_slack>> block_;
  std::ptrdiff_t block_bytes_ = 0;  // read into block_, or -1
  int block_error_ = 0;             // errno of a failed read
  std::size_t region_start_ = 0;    // after the block's first LF
  std::size_t region_size_ = 0;     // through its last LF; 0 for no region
  std::unique_ptr<rendered_region> region_;
  const render_state* followed_ = nullptr;
  render_state guess_;  // what the thread renders its next region from
  bool quit_ = false;
  // Raised by the conversion: blocks the thread may read. Raised by the thread: blocks read,
  // regions rendered. The data each count guards is written before it is raised.
  turn_counter reads_allowed_;
  turn_counter blocks_read_;
  turn_counter regions_rendered_;
  std::thread thread_;
};

}  // namespace guideprint
