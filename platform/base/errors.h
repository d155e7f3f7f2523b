#pragma once
// Platform errors: exceptions carrying the class library's messages. They propagate as
// the callers expect and end at the application's default error handler.
#include "ansistring.h"

#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : message_(std::move(message)) {}
    const AnsiString& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    AnsiString message_;
};

// "Cannot create file %s". The name is a path; the message, like every message, is
// Windows-1252 text, so a character outside it shows as "?".
class EFCreateError : public Exception {
public:
    explicit EFCreateError(const FilePath& fileName);
    static AnsiString MessageFor(const FilePath& fileName);
};

// "Cannot open file %s"
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const FilePath& fileName);
};

// The input/output error: "I/O error %d", carrying the system's error code.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    EInOutError(int errorCode, const AnsiString& detail);
    int ErrorCode() const { return code_; }

private:
    int code_;
};

// Stream read/write short of the requested count.
class EReadError : public Exception { using Exception::Exception; };
class EWriteError : public Exception { using Exception::Exception; };

// Assignment of an incompatible or missing value ("Cannot assign a nil to a TXxx").
class EConvertError : public Exception { using Exception::Exception; };

// A damaged form description; the message names the line.
class EParserError : public Exception { using Exception::Exception; };

// Call of an operation a class does not supply ("Abstract Error").
class EAbstractError : public Exception {
public:
    EAbstractError() : Exception("Abstract Error") {}
};

class EInvalidOperation : public Exception { using Exception::Exception; };
class EListError : public Exception { using Exception::Exception; };
class EInvalidGraphic : public Exception { using Exception::Exception; };
