#include "guide/render_ahead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "byte_diff.h"
#include "guide/driver.h"

namespace guideprint {
namespace {

using testing::same_bytes;

/// What render_region made of a region, in readable form.
struct rendered {
  std::string output;                     // the rendered lines, one after another
  std::vector<std::uint16_t> line_sizes;  // bytes of each
  std::string steps;                      // "L2" for two lines, "N<line>" for a node, "E"
  std::size_t consumed = 0;
  render_state end_state;
  bool opens_with_node = false;
};

rendered render(std::string_view text, const render_state& state, bool plain_mode = false) {
  // As in a block: readable slack after the text.
  std::string padded(text);
  padded.append(line_copy_slack, '\0');
  const std::unique_ptr<rendered_region> region(new rendered_region);
  render_region(padded.data(), text.size(), plain_mode, state, *region);
  rendered result;
  result.consumed = region->consumed;
  result.end_state = region->end_state;
  result.opens_with_node = region->opens_with_node;
  std::size_t lines = 0;
  for (std::size_t step = 0; step < region->step_count; ++step) {
    const region_step& next = region->steps[step];
    switch (next.what) {
      case region_step::kind::lines:
        result.steps += "L" + std::to_string(next.count);
        lines += next.count;
        break;
      case region_step::kind::node:
        result.steps += "N" + std::string(region->node_text.data() + next.offset, next.size);
        break;
      case region_step::kind::end_of_node: result.steps += "E"; break;
    }
  }
  result.line_sizes.assign(region->line_sizes.begin(), region->line_sizes.begin() + lines);
  std::size_t written = 0;
  for (const std::uint16_t size : result.line_sizes) written += size;
  result.output.assign(region->output.data(), written);
  return result;
}

const render_state in_node{true, {false, false}, {}};

// The lines of a region come out as the line-by-line conversion takes them: node lines and
// end-of-node lines as steps, body lines rendered, lines outside a node dropped, long lines
// in pieces of 159 characters, CRs dropped.
TEST(RenderRegion, TakesEveryKindOfLine) {
  const std::string x159(159, 'x');
  const std::string y100(100, 'y');
  const std::string z159(159, 'z');
  const struct {
    const char* name;
    std::string text;
    std::string steps;
    std::string output;
    std::vector<std::uint16_t> line_sizes;
  } cases[] = {
      {"body lines", "ab\n\nc\n", "L3", "ab\r\n\r\nc\r\n", {4, 2, 3}},
      {"nodes, an end of node and a line outside any node",
       "ab\n@node n \"Index\"\n@{\"x\" link y}\n@endnode\nlost\n@node m \"M\"\n@{\"x\" link y}\n",
       "L1N@node n \"Index\"L1EN@node m \"M\"L1",
       "ab\r\nx\r\nx\bx\r\n",
       {4, 3, 5}},
      {"a line of 159 characters: its LF makes an empty line",
       x159 + "\n",
       "L2",
       x159 + "\r\n\r\n",
       {161, 2}},
      {"CRs dropped before the line is cut",
       y100 + "\r" + y100 + "\r\n",
       "L2",
       std::string(159, 'y') + "\r\n" + std::string(41, 'y') + "\r\n",
       {161, 43}},
      {"a lone CR", "a\rb\r\n", "L1", "ab\r\n", {4}},
      {"a node line as the second piece of a line",
       z159 + "@node p \"P\"\nq\n",
       "L1N@node p \"P\"L1",
       z159 + "\r\nq\r\n",
       {161, 3}},
      {"emphasis runs on across lines", "@{b}a\nb@{ub}c\n", "L2", "a\ba\r\nb\bbc\r\n", {5, 6}},
  };
  for (const auto& c : cases) {
    const rendered result = render(c.text, in_node);
    EXPECT_EQ(c.steps, result.steps) << c.name;
    EXPECT_TRUE(same_bytes(c.output, result.output)) << c.name;
    EXPECT_EQ(c.line_sizes, result.line_sizes) << c.name;
    EXPECT_EQ(c.text.size(), result.consumed) << c.name;
  }
}

// The state a region leaves, and where it stops: before a line without its LF.
TEST(RenderRegion, EndsInTheStateOfItsLastLine) {
  const rendered bold_open = render("a@{b}\nb\n", in_node);
  EXPECT_TRUE(bold_open.end_state.flags.bold_on);
  EXPECT_TRUE(same_bytes("a\r\nb\bb\r\n", bold_open.output));

  const rendered index = render("@node i \"Index\"\n", in_node);
  EXPECT_TRUE(index.end_state.style.bare_links);
  EXPECT_TRUE(index.end_state.in_node);

  const rendered closed = render("@endnode\n", in_node);
  EXPECT_FALSE(closed.end_state.in_node);

  const render_state outside{false, {false, false}, {}};
  const rendered dropped = render("text\n", outside);
  EXPECT_EQ("", dropped.steps);
  EXPECT_EQ(5u, dropped.consumed);

  // Only a node line as the very first line frees the region from the state before it.
  EXPECT_TRUE(render("@node a \"A\"\nx\n", outside).opens_with_node);
  EXPECT_FALSE(render("lost\n@node a \"A\"\n", outside).opens_with_node);
  EXPECT_FALSE(render("x\n@node a \"A\"\n", in_node).opens_with_node);

  const rendered partial = render("a\nbc", in_node);
  EXPECT_EQ("L1", partial.steps);
  EXPECT_EQ(2u, partial.consumed);
}

// A node whose line starts an input line is a place to take the region from: it records where
// its line starts, what was rendered before it, and the emphasis before it.
TEST(RenderRegion, MarksTheNodesToTakeTheRegionFrom) {
  const std::string z159(159, 'z');
  const std::string text =
      "ab\n@{b}@node n \"N\"\n@node m \"M\"\nc@{ub}\n" + z159 + "@node p \"P\"\n";
  std::string padded = text;
  padded.append(line_copy_slack, '\0');
  const std::unique_ptr<rendered_region> region(new rendered_region);
  render_region(padded.data(), text.size(), false, in_node, *region);
  // Lines "ab" and "@{b}@node n "N"" (a body line: it starts with a command), node m, lines
  // "c@{ub}" and the first 159 characters of the last line, node p (its second piece).
  ASSERT_EQ(4u, region->step_count);
  const region_step& m = region->steps[1];
  EXPECT_EQ(region_step::kind::node, m.what);
  EXPECT_TRUE(m.resumable);
  EXPECT_EQ(text.find("@node m"), m.input_offset);
  EXPECT_EQ(2u, m.lines_before);
  EXPECT_EQ(4u + 3u * 11u + 2u, m.written_before);  // "ab", the 11 bold characters, CR LFs
  EXPECT_TRUE(m.bold_on_before);
  EXPECT_FALSE(m.underline_on_before);
  const region_step& p = region->steps[3];
  EXPECT_EQ(region_step::kind::node, p.what);
  EXPECT_FALSE(p.resumable) << "the second piece of an input line";
}

/// A guide that puts every kind of line at every place: nodes of both styles, emphasis that
/// stays on across lines and nodes, text outside nodes, long lines of every awkward length,
/// CR LF and lone CRs.
std::string awkward_guide(int nodes) {
  std::string guide = "@database d\n@author someone\n";
  for (int node = 0; node < nodes; ++node) {
    const std::string title = node % 7 == 3 ? "Table of Contents" : "N" + std::to_string(node);
    guide += "@node n" + std::to_string(node) + " \"" + title + "\"\n";
    for (int line = 0; line < node % 23 + 1; ++line) {
      const int kind = (node * 31 + line * 7) % 13;
      switch (kind) {
        case 0: guide += std::string(150 + (node + line) % 20, 'a') + "\n"; break;
        case 1: guide += "bold @{b}starts\n"; break;
        case 2: guide += "and @{ub}ends\r\n"; break;
        case 3: guide += "a @{\"link\" link n1} and \\@ and @{i}it@{ui}\n"; break;
        case 4: guide += std::string(318, 'b') + "\n"; break;
        case 5: guide += "lone\rCR\n"; break;
        case 6: guide += "\n"; break;
        default: guide += "plain words of a paragraph, " + std::to_string(line) + "\n"; break;
      }
    }
    if (node % 5 == 0) guide += "@endnode\nbetween nodes\n";
  }
  return guide;
}

struct converted {
  int status;
  std::string document;
  ahead_report report;
};

converted convert(byte_source& source, bool plain_mode, bool ahead) {
  converted result{};
  string_sink sink;
  std::unique_ptr<ahead_reader> reader =
      ahead ? ahead_reader::start_thread(source, plain_mode) : nullptr;
  if (ahead) {
    EXPECT_NE(nullptr, reader);
  }
  // Large buffers: on the heap.
  const std::unique_ptr<dos_input> input(
      new dos_input(reader != nullptr ? static_cast<byte_source&>(*reader) : source));
  const std::unique_ptr<dos_output> output(new dos_output(sink));
  conversion_options options;
  options.reader = reader.get();
  options.report = &result.report;
  result.status = convert_guide(*input, *output, plain_mode, options);
  output->flush();
  result.document = sink.bytes;
  return result;
}

// Reading ahead changes no byte of the document, whatever the size of the reads (and so of
// the regions), in both modes; most regions are taken, and those rendered from a wrong guess
// (bold on, a table of contents) are dropped.
TEST(AheadReader, WritesTheSameDocument) {
  const std::string guide = awkward_guide(300);
  for (const bool plain_mode : {false, true}) {
    for (const std::size_t piece :
         {std::size_t{7}, std::size_t{200}, std::size_t{1000}, std::size_t{5000}, SIZE_MAX}) {
      memory_source alone(guide, piece);
      memory_source shared(guide, piece);
      const converted expected = convert(alone, plain_mode, false);
      const converted ahead = convert(shared, plain_mode, true);
      EXPECT_EQ(expected.status, ahead.status);
      EXPECT_TRUE(same_bytes(expected.document, ahead.document))
          << "piece " << piece << " plain " << plain_mode;
      if (piece == 1000) {
        EXPECT_GT(ahead.report.regions_taken, 10u);
        EXPECT_GT(ahead.report.regions_dropped, 0u);
        EXPECT_GT(ahead.report.regions_taken_late, 0u);
      }
    }
  }
}

// The input ends at a 0x1A, in the conversion's block or in the thread's, and a failed read
// stops the run where it would have stopped anyway.
TEST(AheadReader, EndsWhereTheInputEnds) {
  const std::string guide = awkward_guide(60);
  class failing_after final : public byte_source {
   public:
    failing_after(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
    std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
      if (bytes_.empty()) {
        errno = EIO;
        return -1;
      }
      const std::size_t count = std::min({capacity, piece_, bytes_.size()});
      bytes_.copy(buffer, count);
      bytes_.remove_prefix(count);
      return static_cast<std::ptrdiff_t>(count);
    }

   private:
    std::string_view bytes_;
    std::size_t piece_;
  };
  for (const std::size_t end : {guide.size() / 3, guide.size() / 2 + 17, guide.size() - 5}) {
    for (const std::size_t piece : {std::size_t{300}, std::size_t{1024}}) {
      const std::string cut = guide.substr(0, end) + "\x1a" + guide.substr(end);
      memory_source alone(cut, piece);
      memory_source shared(cut, piece);
      const converted expected = convert(alone, false, false);
      const converted ahead = convert(shared, false, true);
      EXPECT_EQ(exit_converted, ahead.status);
      EXPECT_TRUE(same_bytes(expected.document, ahead.document)) << "0x1A at " << end;

      failing_after failing_alone(std::string_view(guide).substr(0, end), piece);
      failing_after failing_shared(std::string_view(guide).substr(0, end), piece);
      const converted expected_failure = convert(failing_alone, false, false);
      const converted failure = convert(failing_shared, false, true);
      EXPECT_EQ(exit_stream_failed, failure.status);
      EXPECT_TRUE(same_bytes(expected_failure.document, failure.document)) << "fails at " << end;
    }
  }
}

}  // namespace
}  // namespace guideprint
