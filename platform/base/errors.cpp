/*
 * Composes the exception messages: a path is converted from UTF-8 to the message encoding, and an
 * I/O error keeps its numeric code beside the text, adding ": " and the detail only when there is
 * one.
 */
#include "errors.h"

#include <cstring>

AnsiString EFCreateError::MessageFor(const FilePath& fileName)
{
    return "Cannot create file " + Utf8ToAnsi(fileName);
}

EFCreateError::EFCreateError(const FilePath& fileName) : Exception(MessageFor(fileName)) {}

EFOpenError::EFOpenError(const FilePath& fileName) : Exception("Cannot open file " + Utf8ToAnsi(fileName)) {}

EInOutError::EInOutError(int errorCode)
    : Exception("I/O error " + IntToStr(errorCode)), code_(errorCode)
{
}

EInOutError::EInOutError(int errorCode, const AnsiString& detail)
    : Exception("I/O error " + IntToStr(errorCode) + (detail.empty() ? "" : ": " + detail)),
      code_(errorCode)
{
}
