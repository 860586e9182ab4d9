#include "resources/Catalogues.h"

#include "CatalogueData.h"

// The binary-data generator ends every resource with a zero byte, so each one is a C string.
namespace Catalogues
{
const char* english()            { return CatalogueData::languageEN_txt; }
const char* simplifiedChinese()  { return CatalogueData::languageCN_txt; }
const char* traditionalChinese() { return CatalogueData::languageTW_txt; }
} // namespace Catalogues
