#pragma once

#include <QString>

class QTranslator;

// The language of the program's texts: which one the settings file asks for, and the catalogues
// that put it into effect. Shared by the window and the command line, so that both read the same
// settings file the same way.
namespace Language {

inline const QString CHINESE = QStringLiteral("zh_CN");
inline const QString ENGLISH = QStringLiteral("En");
inline const QString CONFIG_FILE_NAME = QStringLiteral("config.xml");
inline const QString CONFIG_ROOT_NAME = QStringLiteral("TovoSoft_Config");

// The language stored in the settings file at `config_path`, or `fallback` when the file is
// missing or names none.
QString chosen(const QString &config_path, const QString &fallback);

// Loads the program's Chinese catalogue from `folder` (zh_CN.qm) and Qt's own from where Qt keeps
// its translations, and installs both, each once however often this is called. A missing catalogue
// is no error: the texts then simply stay English.
void install_chinese(QTranslator &own, QTranslator &qt, const QString &folder = QString());

} // namespace Language
