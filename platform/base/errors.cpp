#include "errors.h"

#include <cstring>

AnsiString EFCreateError::MessageFor(const AnsiString& fileName)
{
    return "Cannot create file " + fileName;
}

EFCreateError::EFCreateError(const AnsiString& fileName) : Exception(MessageFor(fileName)) {}

EFOpenError::EFOpenError(const AnsiString& fileName) : Exception("Cannot open file " + fileName) {}

EInOutError::EInOutError(int errorCode)
    : Exception("I/O error " + IntToStr(errorCode)), code_(errorCode)
{
}

EInOutError::EInOutError(int errorCode, const AnsiString& detail)
    : Exception("I/O error " + IntToStr(errorCode) + (detail.empty() ? "" : ": " + detail)),
      code_(errorCode)
{
}
