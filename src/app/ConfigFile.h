#pragma once

#include <QString>

#include <optional>

// The settings file: an XML document whose root holds one `language` element.
class CConfigFile
{
public:
    // The text of the first `language` element below a root named `root_name`. Nothing when the
    // file is missing or unreadable, is not well-formed XML, has another root, or its first
    // `language` element is missing or empty.
    static std::optional<QString> read_language(const QString &path, const QString &root_name);

    // Replaces the file with exactly four CR LF lines: declaration, root, language, end of root,
    // through a temporary file, so that a write cut short leaves the old file whole. Throws
    // std::runtime_error when the file cannot be written.
    static void write_language(const QString &path, const QString &root_name, const QString &language);

    // The bytes that write_language puts into the file.
    static QByteArray document(const QString &root_name, const QString &language);
};
