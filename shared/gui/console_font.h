#pragma once
// The fixed-pitch font of both programs' consoles, where the frames and card columns must line up.
#include <QFont>

#include <initializer_list>

namespace tvgui {

// Whether every character has the same advance. Measured, since some system monospace fonts do not say
// they are fixed-pitch (and QFontInfo::fixedPitch() is unreliable): a narrow and a wide glyph compared.
bool isFixedPitch(const QFont& font);

// A console font at pointSize: the first of the preferred families installed and fixed-pitch, else the
// system's fixed font when it really is, else the first common monospace family installed and fixed-pitch,
// else the system's fixed font hinted as monospace.
QFont consoleFont(int pointSize, std::initializer_list<const char*> preferred = {});

} // namespace tvgui
