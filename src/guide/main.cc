// guideprint: prints a hypertext guide read on standard input as paginated pages for a line
// printer on standard output. Invoked under a name containing "ASC", it writes bare characters.

#include <cstdio>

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
  const document_style style = document_style_from_name(argc > 0 ? argv[0] : nullptr);
  descriptor_source standard_input(0);
  descriptor_sink standard_output(1);
  // The streams' blocks are large: static, not on the stack.
  static dos_input input(standard_input);
  static dos_output output(standard_output);
  const int status = convert_guide(input, output, {style});
  output.close();
  return report_stream_failure(status, input, output, stderr);
}
