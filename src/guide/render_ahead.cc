#include "guide/render_ahead.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "guide/dos_input.h"
#include "guide/quoted_text.h"
#include "print/control_bytes.h"

namespace guideprint {

namespace {

/// The place of a line that is a later piece of its input line.
constexpr std::size_t not_an_input_line_start = SIZE_MAX;

/// Tells the processor that this thread only waits, sparing the core it shares.
inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

/// A step of the kind, all else zero.
region_step step_of(region_step::kind what) {
  region_step step{};
  step.what = what;
  return step;
}

/// Where render_region has got to.
struct region_walk {
  rendered_region& region;
  render_state state;
  std::size_t written = 0;     // output bytes
  std::size_t lines = 0;       // rendered lines
  std::size_t node_text = 0;   // bytes of node lines kept
  bool dropped_lines = false;  // lines outside any node were taken
};

/// Counts `count` more rendered lines, in the step of lines before when there is one.
void add_lines_step(region_walk& walk, std::size_t count) {
  rendered_region& region = walk.region;
  if (region.step_count == 0 ||
      region.steps[region.step_count - 1].what != region_step::kind::lines) {
    region.steps[region.step_count++] = step_of(region_step::kind::lines);
  }
  region.steps[region.step_count - 1].count += static_cast<std::uint32_t>(count);
  walk.lines += count;
}

/// Takes one line as handle_node_phase_line would: a node line, an end-of-node line, a body
/// line of a node, or a line outside any node (dropped).
void take_line(region_walk& walk,
               bool plain_mode,
               std::string_view line,
               std::size_t input_line_start) {
  rendered_region& region = walk.region;
  if (line.starts_with(node_command)) {
    if (region.consumed == 0 && region.step_count == 0 && walk.lines == 0) {
      region.opens_with_node = !walk.dropped_lines;
    }
    // The node line is kept for the node start that the conversion writes.
    const std::size_t offset = walk.node_text;
    std::memcpy(region.node_text.data() + offset, line.data(), line.size());
    walk.node_text += line.size();
    const bool resumable = input_line_start != not_an_input_line_start;
    region.steps[region.step_count++] = {
        region_step::kind::node,
        0,
        static_cast<std::uint32_t>(offset),
        static_cast<std::uint32_t>(line.size()),
        resumable,
        walk.state.flags.bold_on,
        walk.state.flags.underline_on,
        static_cast<std::uint32_t>(resumable ? input_line_start : 0),
        static_cast<std::uint32_t>(walk.lines),
        static_cast<std::uint32_t>(walk.written)};
    walk.state.in_node = true;
    walk.state.style = style_for_node(plain_mode, node_title_of(line));
  } else if (line.starts_with(endnode_command)) {
    region.steps[region.step_count++] = step_of(region_step::kind::end_of_node);
    walk.state.in_node = false;
  } else if (walk.state.in_node) {
    char* const out = region.output.data() + walk.written;
    char* const end =
        write_line_end(render_body_line(out, line, walk.state.style, walk.state.flags));
    region.line_sizes[walk.lines] = static_cast<std::uint16_t>(end - out);
    walk.written += static_cast<std::size_t>(end - out);
    add_lines_step(walk, 1);
  } else {
    walk.dropped_lines = true;
  }
}

/// Takes the input line at `at`, through its LF, in the lines the input stream hands it out
/// as: its CRs dropped, cut after every 159 characters, the rest (empty, too) the last line.
/// Returns false, taking nothing, when no LF follows within `size`.
bool take_input_line(
    region_walk& walk, bool plain_mode, const char* in, std::size_t at, std::size_t size) {
  const void* line_feed = std::memchr(in + at, LF, size - at);
  if (line_feed == nullptr) return false;
  const char* next = in + at;
  const char* const end = static_cast<const char*>(line_feed);
  std::size_t length = 0;
  if (std::memchr(next, CR, static_cast<std::size_t>(end - next)) == nullptr) {
    // No CR: the lines are pieces of the input as it stands, with its slack after them.
    do {
      length = std::min(static_cast<std::size_t>(end - next), max_line_length);
      take_line(walk, plain_mode, {next, length}, next == in + at ? at : not_an_input_line_start);
      next += length;
    } while (length == max_line_length);
  } else {
    // Each line cleaned of its CRs, with the readable slack the renderer needs after it.
    std::array<char, max_line_length + line_copy_slack> piece{};
    std::size_t start = at;
    do {
      length = 0;
      while (next < end && length < max_line_length) {
        const char c = *next++;
        if (c != CR) piece[length++] = c;
      }
      take_line(walk, plain_mode, {piece.data(), length}, start);
      start = not_an_input_line_start;
    } while (length == max_line_length);
  }
  walk.region.consumed = static_cast<std::size_t>(end + 1 - in);
  return true;
}

}  // namespace

void render_region(const char* in,
                   std::size_t size,
                   bool plain_mode,
                   const render_state& state,
                   rendered_region& region) {
  region.start_state = state;
  region.opens_with_node = false;
  region.consumed = 0;
  region.step_count = 0;
  region_walk walk{region, state};
  while (region.consumed < size) {
    const std::size_t at = region.consumed;
    if (walk.state.in_node) {
      const line_copy copied = render_body_lines(in + at,
                                                 size - at,
                                                 region.output.data() + walk.written,
                                                 SIZE_MAX,
                                                 walk.state.style,
                                                 walk.state.flags,
                                                 region.line_sizes.data() + walk.lines);
      if (copied.lines > 0) {
        add_lines_step(walk, copied.lines);
        walk.written += copied.written;
        region.consumed += copied.consumed;
        continue;
      }
    }
    if (!take_input_line(walk, plain_mode, in, at, size)) break;
  }
  region.end_state = walk.state;
}

void turn_counter::raise_to(std::uint32_t value) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    value_.store(value, std::memory_order_release);
  }
  raised_.notify_one();
}

void turn_counter::wait_for(std::uint32_t value) {
  // The partner's answer usually comes within a fraction of a millisecond. Waiting awake for
  // about that long (10000 pauses) before sleeping made runs faster and steadier, measured on a
  // virtual machine, than sleeping at once.
  for (int spin = 0; spin < 10000; ++spin) {
    if (value_.load(std::memory_order_acquire) == value) return;
    pause_briefly();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  raised_.wait(lock, [&] { return value_.load(std::memory_order_acquire) == value; });
}

std::unique_ptr<ahead_reader> ahead_reader::start_thread(byte_source& source, bool plain_mode) {
  std::unique_ptr<ahead_reader> reader(new ahead_reader(source, plain_mode));
  try {
    reader->thread_ = std::thread([worker = reader.get()] { worker->run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return reader;
}

// The block and the region are left uninitialised (new, not make_unique): their pages are
// touched only as far as the input fills them.
ahead_reader::ahead_reader(byte_source& source, bool plain_mode)
    : source_(source),
      plain_mode_(plain_mode),
      block_(new std::array<char, block_size + line_copy_slack>),
      region_(new rendered_region) {}

ahead_reader::~ahead_reader() {
  if (!thread_.joinable()) return;
  const std::uint32_t allowed = reads_allowed_.value();
  regions_rendered_.wait_for(allowed);
  quit_ = true;
  reads_allowed_.raise_to(allowed + 1);
  thread_.join();
}

std::ptrdiff_t ahead_reader::read(char* buffer, std::size_t capacity) {
  if (thread_block_next_) {
    blocks_read_.wait_for(reads_allowed_.value());
    if (block_bytes_ <= 0) {
      errno = block_error_;
      return block_bytes_;
    }
    const auto bytes = static_cast<std::size_t>(block_bytes_);
    if (handed_out_ < bytes) {
      // The bytes before a place to take the region from come alone, so that the conversion
      // reaches the place with nothing else read.
      const std::size_t count = std::min(capacity, next_stop() - handed_out_);
      std::memcpy(buffer, block_->data() + handed_out_, count);
      handed_out_ += count;
      return static_cast<std::ptrdiff_t>(count);
    }
    thread_block_next_ = false;  // all of it handed out or taken as rendered
  }
  const std::ptrdiff_t count = source_.read(buffer, capacity);
  if (count <= 0) return count;
  // The thread reads the next block while the conversion converts this one. Its region most
  // likely starts inside a node of the common style; emphasis often stays on for long.
  guess_ = {
      true, style_for_node(plain_mode_, {}), followed_ != nullptr ? followed_->flags : emphasis{}};
  thread_block_next_ = true;
  handed_out_ = 0;
  offered_at_ = 0;
  next_node_ = 0;
  reads_allowed_.raise_to(reads_allowed_.value() + 1);
  return count;
}

const rendered_region* ahead_reader::region_here(std::size_t& from_step) {
  if (!thread_block_next_) return nullptr;
  const std::uint32_t allowed = reads_allowed_.value();
  blocks_read_.wait_for(allowed);
  const bool inside = handed_out_ >= region_start_ && handed_out_ < region_start_ + region_size_;
  if (region_size_ == 0 || !inside || handed_out_ == offered_at_) return nullptr;
  if (handed_out_ == region_start_) {
    regions_rendered_.wait_for(allowed);
    offered_at_ = handed_out_;
    from_step = 0;
    return region_.get();
  }
  // Declined at its start, the region is read on and offered again at its nodes.
  if (offered_at_ == 0 || next_resumable_node() != handed_out_) return nullptr;
  offered_at_ = handed_out_;
  from_step = next_node_;
  return region_.get();
}

std::size_t ahead_reader::next_resumable_node() {
  for (; next_node_ < region_->step_count; ++next_node_) {
    const region_step& step = region_->steps[next_node_];
    if (step.what != region_step::kind::node || !step.resumable) continue;
    const std::size_t place = region_start_ + step.input_offset;
    if (place > handed_out_ || (place == handed_out_ && offered_at_ != handed_out_)) {
      return place;
    }
  }
  return static_cast<std::size_t>(block_bytes_);
}

std::size_t ahead_reader::next_stop() {
  if (handed_out_ < region_start_) return region_start_;
  if (offered_at_ == 0 || handed_out_ >= region_start_ + region_size_) {
    return static_cast<std::size_t>(block_bytes_);
  }
  return next_resumable_node();
}

void ahead_reader::find_region() {
  region_start_ = 0;
  region_size_ = 0;
  if (block_bytes_ <= 0) return;
  const std::string_view bytes(block_->data(), static_cast<std::size_t>(block_bytes_));
  const std::size_t first = bytes.find(LF);
  if (first == std::string_view::npos || bytes.find(SUB) != std::string_view::npos) return;
  region_start_ = first + 1;
  region_size_ = bytes.rfind(LF) + 1 - region_start_;
}

void ahead_reader::run() {
  for (std::uint32_t allowed = 0;;) {
    reads_allowed_.wait_for(++allowed);
    if (quit_) return;
    block_bytes_ = source_.read(block_->data(), block_size);
    block_error_ = block_bytes_ < 0 ? errno : 0;
    // The slack the renders read past the bytes holds nothing from an earlier block.
    std::memset(block_->data() + std::max<std::ptrdiff_t>(block_bytes_, 0), 0, line_copy_slack);
    find_region();
    blocks_read_.raise_to(allowed);
    region_->step_count = 0;
    region_->consumed = 0;
    if (region_size_ > 0) {
      render_region(block_->data() + region_start_, region_size_, plain_mode_, guess_, *region_);
    }
    regions_rendered_.raise_to(allowed);
  }
}

}  // namespace guideprint
