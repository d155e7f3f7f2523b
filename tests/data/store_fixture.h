/*
 * Gives a test its own folder and reads or replaces whole files as raw bytes.
 */
#pragma once
// A temporary folder for database files and a few file helpers.
#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <string>

class StoreFolder {
public:
    std::string Path(const std::string& name) const
    {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

private:
    // Deletes the folder when destroyed, so paths from Path are good only while this object lives.
    QTemporaryDir dir_;
};

inline std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}
