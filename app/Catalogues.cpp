#include "app/Catalogues.h"

#include "BinaryData.h"

// The binary-data generator ends every resource with a zero byte, so each one is a C string.
namespace Catalogues
{
const char* english()            { return BinaryData::languageEN_txt; }
const char* simplifiedChinese()  { return BinaryData::languageCN_txt; }
const char* traditionalChinese() { return BinaryData::languageTW_txt; }
} // namespace Catalogues
