#pragma once
#include <QString>
#include <string>

// A module's localized text in the form widgets take. Each module looks its
// texts up in Core, in its own text domain (`<Module>Texts::localized`);
// views pass them through here rather than keeping lookup helpers of their
// own: `label->setText(uiText(localized("On")))`.
QString uiText(const std::string& text);
