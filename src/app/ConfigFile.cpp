#include "ConfigFile.h"

#include "WholeFile.h"

#include <QFile>
#include <QXmlStreamReader>

#include <stdexcept>

std::optional<QString> CConfigFile::read_language(const QString &path, const QString &root_name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;

    // QXmlStreamReader never fetches external entities and caps the expansion of internal ones.
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != root_name)
        return std::nullopt;

    // Only the first language element counts: an empty one means no language, whatever follows.
    std::optional<QString> language;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!language && xml.isStartElement() && xml.name() == QLatin1String("language"))
            language = xml.readElementText(QXmlStreamReader::SkipChildElements);
    }
    // The whole document has to be well formed, not only the part before the language element.
    if (xml.hasError() || !language || language->isEmpty())
        return std::nullopt;
    return language;
}

QByteArray CConfigFile::document(const QString &root_name, const QString &language)
{
    QByteArray bytes;
    bytes += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    bytes += "\t<" + root_name.toUtf8() + ">\r\n";
    bytes += "\t\t<language>" + language.toHtmlEscaped().toUtf8() + "</language>\r\n";
    bytes += "\t</" + root_name.toUtf8() + ">\r\n";
    return bytes;
}

void CConfigFile::write_language(const QString &path, const QString &root_name, const QString &language)
{
    try {
        write_whole_file(path, document(root_name, language));
    } catch (const CFileWriteError &e) {
        throw std::runtime_error(QStringLiteral("Cannot write the settings file %1: %2")
                                     .arg(path, QString::fromLocal8Bit(e.what()))
                                     .toStdString());
    }
}
