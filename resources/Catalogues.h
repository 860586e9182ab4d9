#pragma once

/// The three translation catalogues built into the program, as NUL-terminated UTF-8 texts.
namespace Catalogues
{
const char* english();
const char* simplifiedChinese();
const char* traditionalChinese();
} // namespace Catalogues
