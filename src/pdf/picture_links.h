#pragma once

// Buttons that show a picture by running a viewer on it ('system "multiview pics/a.iff"'),
// read from the command line they run, as the Amiga's shell reads it.

#include <string_view>

namespace guideprint::pdf {

/// The file a command line shows in a picture viewer: the line's first word, after "run" and
/// any redirection, names a viewer (MultiView, ViewTek, PPShow and the like, in any case, by
/// any path: 'SYS:Utilities/MultiView'); the file is the first word after it that is no
/// redirection, switch or keyword. Empty where the line runs something else or names no file.
std::string_view viewer_file_of(std::string_view command_line);

}  // namespace guideprint::pdf
