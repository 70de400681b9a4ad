#include "CatalogueCopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// The user guides in docs/: every picture and link they name is there, and the troubleshooting
// section of each names every error box the program can show, by the title the user sees in that
// language. The titles are the texts that carry the translator comment ERROR_BOX_MARK in the
// sources; lupdate collects them, with their Chinese, into a copy of the catalogue.
class TestGuide : public QObject
{
    Q_OBJECT

private:
    static inline const QString ERROR_BOX_MARK = QStringLiteral("Title of an error box");
    static inline const QString TROUBLESHOOTING_ANCHOR = QStringLiteral("<a id=\"troubleshooting\"></a>");

    struct Title
    {
        QString english;
        QString chinese;
    };

    QList<Title> titles;

    static QString docs_path(const QString &name) { return QStringLiteral(TOVO_SOURCE_DIR "/docs/") + name; }

    static QString read_text(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    // The guide's lines outside fenced code blocks, where a '#' starts a comment and no heading.
    static QStringList prose_lines(const QString &guide)
    {
        QStringList lines;
        bool in_code = false;
        for (const QString &line : guide.split(QLatin1Char('\n'))) {
            if (line.trimmed().startsWith(QLatin1String("```")))
                in_code = !in_code;
            else if (!in_code)
                lines << line;
        }
        return lines;
    }

    // The anchor a Markdown renderer gives a heading: lower case, punctuation dropped (the
    // full-width kind too), spaces as hyphens.
    static QString heading_anchor(const QString &heading)
    {
        QString anchor;
        for (const QChar c : heading.trimmed().toLower()) {
            if (c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_') || c == QLatin1Char('-'))
                anchor += c;
            else if (c == QLatin1Char(' '))
                anchor += QLatin1Char('-');
        }
        return anchor;
    }

    static QSet<QString> anchors_of(const QString &guide)
    {
        QSet<QString> anchors;
        static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+(.*)$"));
        static const QRegularExpression explicit_id(QStringLiteral("<a id=\"([^\"]+)\"></a>"));
        for (const QString &line : prose_lines(guide)) {
            const QRegularExpressionMatch m = heading.match(line);
            if (m.hasMatch())
                anchors << heading_anchor(m.captured(1));
            for (auto it = explicit_id.globalMatch(line); it.hasNext();)
                anchors << it.next().captured(1);
        }
        return anchors;
    }

    // What every Markdown link and picture of the guide at `guide_path` points at that is not there.
    static QStringList broken_links(const QString &guide_path)
    {
        const QDir base = QFileInfo(guide_path).dir();
        static const QRegularExpression link(QStringLiteral("\\]\\(([^)\\s]+)\\)"));
        QStringList broken;
        for (const QString &line : prose_lines(read_text(guide_path))) {
            for (auto it = link.globalMatch(line); it.hasNext();) {
                const QString target = it.next().captured(1);
                if (target.startsWith(QLatin1String("http://")) || target.startsWith(QLatin1String("https://")))
                    continue;
                const int hash = target.indexOf(QLatin1Char('#'));
                const QString file = hash < 0 ? target : target.left(hash);
                const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
                const QString file_path = file.isEmpty() ? guide_path : base.filePath(file);
                if (!QFileInfo(file_path).isFile() || QFileInfo(file_path).size() == 0)
                    broken << target + QStringLiteral(" (no such file)");
                else if (!anchor.isEmpty() && !anchors_of(read_text(file_path)).contains(anchor))
                    broken << target + QStringLiteral(" (no such heading or anchor)");
            }
        }
        return broken;
    }

    static QStringList pictures_of(const QString &guide)
    {
        static const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\(([^)\\s]+)\\)"));
        QStringList pictures;
        for (auto it = picture.globalMatch(guide); it.hasNext();)
            pictures << it.next().captured(1);
        return pictures;
    }

    // From the troubleshooting anchor to the next heading of its level or above.
    static QString troubleshooting_section(const QString &guide)
    {
        const int start = guide.indexOf(TROUBLESHOOTING_ANCHOR);
        if (start < 0)
            return QString();
        static const QRegularExpression next_heading(QStringLiteral("\\n#{1,2}\\s"));
        const int heading = guide.indexOf(next_heading, start);
        if (heading < 0)
            return QString();
        const int end = guide.indexOf(next_heading, heading + 1);
        return guide.mid(start, end < 0 ? -1 : end - start);
    }

    // The titles that the section does not name in bold, as a box shows them.
    static QStringList missing_titles(const QString &section, const QStringList &wanted)
    {
        QStringList missing;
        for (const QString &title : wanted) {
            if (!section.contains(QStringLiteral("**") + title + QStringLiteral("**")))
                missing << title;
        }
        return missing;
    }

    QStringList titles_in(const QString &language) const
    {
        QStringList list;
        for (const Title &t : titles)
            list << (language == QLatin1String("en") ? t.english : t.chinese);
        return list;
    }

private slots:
    void initTestCase()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString copy = temp.filePath(QStringLiteral("zh_CN.ts"));
        // The catalogue in step with the sources, so that a title marked since the last lupdate
        // counts as well.
        const QString failure = make_catalogue_copy(copy);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QSet<QString> seen;
        QString source;
        QString comment;
        QString translation;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("message"))
                source = comment = translation = QString();
            else if (xml.isStartElement() && xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.isStartElement() && xml.name() == QLatin1String("extracomment"))
                comment = xml.readElementText();
            else if (xml.isStartElement() && xml.name() == QLatin1String("translation"))
                translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (xml.isEndElement() && xml.name() == QLatin1String("message") && comment.startsWith(ERROR_BOX_MARK)
                     && !seen.contains(source)) {
                seen << source;
                titles << Title{source, translation};
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // The port, connection and project boxes at least: fewer means the mark went missing.
        QVERIFY2(titles.size() >= 20, qPrintable(QStringLiteral("only %1 error box titles found").arg(titles.size())));
        for (const Title &t : titles)
            QVERIFY2(!t.chinese.isEmpty(), qPrintable(t.english + QStringLiteral(" has no Chinese title")));
    }

    // A box whose title is written where it is shown (a critical or warning box, or a failure the
    // system reports) must carry the mark, or the guides would never be asked to explain it.
    void every_error_box_shown_with_its_title_is_marked()
    {
        QSet<QString> marked;
        for (const Title &t : titles)
            marked << t.english;
        static const QRegularExpression box(
            QStringLiteral("(?:QMessageBox::(?:Critical|Warning)\\s*,|system_failure\\([^,]*,)\\s*(?://[^\\n]*\\n\\s*)*tr\\(\"((?:[^\"\\\\]|\\\\.)*)\"\\)"));
        QStringList unmarked;
        int boxes = 0;
        for (QDirIterator it(QStringLiteral(TOVO_SOURCE_DIR "/src"), {QStringLiteral("*.cpp")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            for (auto m = box.globalMatch(read_text(path)); m.hasNext();) {
                const QString title = m.next().captured(1);
                ++boxes;
                if (!marked.contains(title))
                    unmarked << QStringLiteral("%1: \"%2\"").arg(QFileInfo(path).fileName(), title);
            }
        }
        QVERIFY2(boxes > 0, "no error box found in src/");
        QVERIFY2(unmarked.isEmpty(), qPrintable(QStringLiteral("error box titles without the translator comment "
                                                               "\"//: %1 ...\": %2")
                                                    .arg(ERROR_BOX_MARK, unmarked.join(QLatin1String(", ")))));
    }

    void troubleshooting_names_every_error_box_data()
    {
        QTest::addColumn<QString>("guide");
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("guide.en.md") << QStringLiteral("en");
        QTest::newRow("Chinese") << QStringLiteral("guide.zh_CN.md") << QStringLiteral("zh_CN");
    }

    void troubleshooting_names_every_error_box()
    {
        QFETCH(QString, guide);
        QFETCH(QString, language);
        const QString section = troubleshooting_section(read_text(docs_path(guide)));
        QVERIFY2(!section.isEmpty(), qPrintable(guide + QStringLiteral(" has no section after ") + TROUBLESHOOTING_ANCHOR));
        const QStringList missing = missing_titles(section, titles_in(language));
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1: the troubleshooting section does not name, in bold: %2")
                                                   .arg(guide, missing.join(QLatin1String(" | ")))));
    }

    // The check itself: a guide that loses one title fails it, and names that title.
    void troubleshooting_check_names_a_title_left_out()
    {
        const QString section = troubleshooting_section(read_text(docs_path(QStringLiteral("guide.en.md"))));
        const QStringList wanted = titles_in(QStringLiteral("en"));
        QVERIFY(missing_titles(section, wanted).isEmpty());
        for (const QString &title : {wanted.first(), wanted.last()}) {
            QString cut = section;
            cut.replace(QStringLiteral("**") + title + QStringLiteral("**"), title);
            QCOMPARE(missing_titles(cut, wanted), QStringList{title});
        }
    }

    void links_and_pictures_are_there_data()
    {
        QTest::addColumn<QString>("guide");
        QTest::newRow("English") << QStringLiteral("guide.en.md");
        QTest::newRow("Chinese") << QStringLiteral("guide.zh_CN.md");
        QTest::newRow("README") << QStringLiteral("../README.md");
    }

    void links_and_pictures_are_there()
    {
        QFETCH(QString, guide);
        QVERIFY(QFileInfo(docs_path(guide)).isFile());
        const QStringList broken = broken_links(docs_path(guide));
        QVERIFY2(broken.isEmpty(), qPrintable(guide + QStringLiteral(": ") + broken.join(QLatin1String(", "))));
    }

    // A broken anchor or a missing picture is found, not taken for a good one.
    void link_check_finds_what_is_missing()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        QVERIFY(QDir(temp.path()).mkpath(QStringLiteral("images")));
        QFile picture(temp.filePath(QStringLiteral("images/there.png")));
        QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write("png") == 3);
        picture.close();
        QFile guide(temp.filePath(QStringLiteral("guide.md")));
        QVERIFY(guide.open(QIODevice::WriteOnly));
        guide.write("# Guide\n\n## The command line: tovoctl\n\n"
                    "[good](#the-command-line-tovoctl) [bad](#the-command-line) [self](guide.md#guide)\n"
                    "![good](images/there.png) ![bad](images/gone.png)\n\n"
                    "```sh\n# not a heading\n```\n[bad](#not-a-heading)\n");
        guide.close();
        QCOMPARE(broken_links(guide.fileName()),
                 (QStringList{QStringLiteral("#the-command-line (no such heading or anchor)"),
                              QStringLiteral("images/gone.png (no such file)"),
                              QStringLiteral("#not-a-heading (no such heading or anchor)")}));
        QCOMPARE(heading_anchor(QStringLiteral("命令行：tovoctl")), QStringLiteral("命令行tovoctl"));
    }

    // The two guides show the same pictures, each in its own language.
    void both_guides_show_the_same_pictures()
    {
        const QStringList english = pictures_of(read_text(docs_path(QStringLiteral("guide.en.md"))));
        QStringList chinese = pictures_of(read_text(docs_path(QStringLiteral("guide.zh_CN.md"))));
        QVERIFY(!english.isEmpty());
        chinese.replaceInStrings(QStringLiteral("images/zh_CN/"), QStringLiteral("images/en/"));
        QCOMPARE(chinese, english);
    }
};

QTEST_GUILESS_MAIN(TestGuide)
#include "tst_guide.moc"
