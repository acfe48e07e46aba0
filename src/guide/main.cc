// guideprint: prints a hypertext guide read on standard input as paginated pages for a line
// printer on standard output. Invoked under a name containing "ASC", it writes bare characters.

#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "guide/driver.h"

int main(int argc, char** argv) {
  using namespace guideprint;
#ifdef _WIN32
  // The line-end conventions are the program's own: the C runtime must not add its CRs.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
#endif
  const bool plain_mode = plain_mode_from_name(argc > 0 ? argv[0] : nullptr);
  descriptor_source standard_input(0);
  descriptor_sink sink(1);
  // Where it pays, a second thread reads and renders every other block.
  const std::unique_ptr<ahead_reader> reader =
      worth_reading_ahead(0) ? ahead_reader::start_thread(standard_input, plain_mode) : nullptr;
  static dos_input input(reader != nullptr ? static_cast<byte_source&>(*reader) : standard_input);
  static dos_output output(sink);
  conversion_options options;
  options.reader = reader.get();
  const int status = convert_guide(input, output, plain_mode, options);
  output.flush();
  return report_stream_failure(status, input, output, stderr);
}
