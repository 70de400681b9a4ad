/*
 * Checks the catalogue in three steps: make_catalogue_copy writes an updated copy into a temporary
 * directory, read_catalogue flattens its XML into entries, and the test slot collects those
 * without a finished translation. Each step relies on the one before, so a failed copy or an empty
 * entry list stops the test instead of passing as "nothing missing". The steps share only local
 * values and the temporary file, which is removed when the slot returns.
 */
#include "CatalogueCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// Fails when a user-visible text in src/ or forms/ has no finished Simplified Chinese translation
// in translations/zh_CN.ts. It brings a copy of the catalogue in step with the sources, exactly as
// the tovo_update_translations target would, and lists every entry left unfinished.
class TestTranslations : public QObject
{
    Q_OBJECT

private:
    struct Entry
    {
        QString context;
        QString source;
        QString type;
        QString translation;
    };

    // Streams through the XML once. The last name element read is remembered as the context of the
    // messages after it, and an entry is stored only at its closing message tag. A file that
    // cannot be opened gives an empty list.
    static QList<Entry> read_catalogue(const QString &path)
    {
        QList<Entry> entries;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        QXmlStreamReader xml(&file);
        QString context;
        Entry entry;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.isStartElement() && xml.name() == QLatin1String("message"))
                entry = Entry{context, QString(), QString(), QString()};
            else if (xml.isStartElement() && xml.name() == QLatin1String("source"))
                entry.source = xml.readElementText();
            else if (xml.isStartElement() && xml.name() == QLatin1String("translation")) {
                entry.type = xml.attributes().value(QLatin1String("type")).toString();
                // Plural translations hold child elements, which the default mode would report as
                // an error; here their texts are joined.
                entry.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.isEndElement() && xml.name() == QLatin1String("message"))
                entries << entry;
        }
        // The loop also ends on a parse error, so that case is told apart here.
        if (xml.hasError())
            qWarning("%s: %s", qPrintable(path), qPrintable(xml.errorString()));
        return entries;
    }

private slots:
    void every_text_has_a_chinese_translation()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString copy = temp.filePath(QStringLiteral("zh_CN.ts"));
        const QString failure = make_catalogue_copy(copy);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QList<Entry> entries = read_catalogue(copy);
        QVERIFY2(!entries.isEmpty(), "lupdate found no texts at all");

        QStringList missing;
        for (const Entry &entry : entries) {
            // A draft marked "unfinished" counts even with text in it. Without a type, only empty
            // text counts; any other type, such as "vanished", is skipped.
            if (entry.type == QLatin1String("unfinished") || (entry.type.isEmpty() && entry.translation.isEmpty()))
                missing << QStringLiteral("%1: \"%2\"")
                               .arg(entry.context, QString(entry.source).replace('\n', QLatin1String("\\n")));
        }
        // One line each: a failure message alone would be cut short.
        for (const QString &text : missing)
            qWarning("untranslated: %s", qPrintable(text));
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("%1 text(s) listed above as \"untranslated\" have no finished Chinese "
                                           "translation in translations/zh_CN.ts: run the tovo_update_translations "
                                           "target, then translate them")
                                .arg(missing.size())));
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
