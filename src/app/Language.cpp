#include "Language.h"

#include "ConfigFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

QString qt_translations_path()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace

QString Language::chosen(const QString &config_path, const QString &fallback)
{
    if (QFileInfo::exists(config_path)) {
        if (const std::optional<QString> stored = CConfigFile::read_language(config_path, CONFIG_ROOT_NAME))
            return *stored;
    }
    return fallback;
}

void Language::install_chinese(QTranslator &own, QTranslator &qt, const QString &folder)
{
    // Qt's own catalogue comes with Qt (Debian: qttranslations5-l10n), so it is looked for where Qt
    // keeps its translations, which an installed program finds as well as one started from the build.
    (void)own.load(CHINESE, folder.isEmpty() ? QStringLiteral(".") : folder);
    (void)qt.load(QStringLiteral("qtbase_") + CHINESE, qt_translations_path());
    // The application keeps a list, not a set: without the removal every choice of Chinese would
    // add the translators once more.
    for (QTranslator *catalogue : {&qt, &own}) {
        QCoreApplication::removeTranslator(catalogue);
        QCoreApplication::installTranslator(catalogue);
    }
}
