// Whether the texts of a dialog fit their controls, measured with each control's own font the way the
// control draws them: static texts wrap at word breaks within their height, push buttons, list headings
// and list cells keep to one line. Translations are longer than English; this is what catches a text
// that would be cut off or end in an ellipsis.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace KvUiTest {

// One line per visible text that does not fit, naming the control, the text and the sizes.
std::vector<std::string> ClippedTexts(HWND dialog);

} // namespace KvUiTest
