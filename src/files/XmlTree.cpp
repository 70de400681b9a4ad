/*
 * Reads an XML document into a flat list of elements in document order and answers lookups on it.
 * Each element stores the index of its last descendant, so everything inside it is one unbroken
 * range that the searches scan. Elements are handed around as indexes into that list, and a failed
 * parse, lookup or conversion throws CXmlReadError.
 */
#include "XmlTree.h"

#include <QXmlStreamReader>

#include <cmath>

namespace {

std::string describe(const QXmlStreamReader &reader)
{
    return QStringLiteral("not a readable XML file: %1 (line %2, column %3)")
        .arg(reader.errorString())
        .arg(reader.lineNumber())
        .arg(reader.columnNumber())
        .toStdString();
}

} // namespace

CXmlTree CXmlTree::parse(const QByteArray &bytes)
{
    CXmlTree tree;
    // Indexes of the elements not yet closed, innermost last. Pointers would not do, because the
    // node list moves as it grows.
    std::vector<int> open;
    QXmlStreamReader reader(bytes);
    // Entity references are expanded by the reader itself, which caps the expansion; a DTD cannot
    // pull in outside files.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            Node node;
            node.name = reader.name().toString();
            for (const QXmlStreamAttribute &a : reader.attributes())
                node.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
            open.push_back(int(tree.nodes.size()));
            tree.nodes.push_back(std::move(node));
            break;
        }
        case QXmlStreamReader::EndElement:
            // For a root holding two empty elements, the indexes are 0, 1 and 2 and the ends 2, 1
            // and 2. An element without children ends at itself, so searches inside it find
            // nothing.
            tree.nodes[size_t(open.back())].end = int(tree.nodes.size()) - 1;
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Text is appended because it can arrive in several pieces, and it goes to the
            // innermost open element only.
            if (!open.empty())
                tree.nodes[size_t(open.back())].text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw CXmlReadError(describe(reader));
    if (tree.nodes.empty())
        throw CXmlReadError("not a readable XML file: no document element");
    return tree;
}

std::optional<QString> CXmlTree::attribute(int element, const QString &name) const
{
    for (const auto &[key, value] : nodes[size_t(element)].attributes) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

int CXmlTree::first(int element, const QString &name) const
{
    const int end = nodes[size_t(element)].end;
    for (int i = element + 1; i <= end; ++i) {
        if (nodes[size_t(i)].name == name)
            return i;
    }
    return NONE;
}

std::vector<int> CXmlTree::all(int element, const QString &name) const
{
    std::vector<int> found;
    const int end = nodes[size_t(element)].end;
    // Matches at any depth, not just direct children, in document order.
    for (int i = element + 1; i <= end; ++i) {
        if (nodes[size_t(i)].name == name)
            found.push_back(i);
    }
    return found;
}

int CXmlTree::required(int element, const QString &name) const
{
    const int found = first(element, name);
    if (found == NONE)
        throw CXmlReadError(QStringLiteral("element <%1> is missing inside <%2>")
                                .arg(name, nodes[size_t(element)].name)
                                .toStdString());
    return found;
}

int xml_to_int(const QString &text, const QString &what)
{
    bool ok = false;
    // Blanks around the number are allowed; empty text, "1.0" and values too large for an int are
    // refused.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw CXmlReadError(QStringLiteral("%1: \"%2\" is not a whole number").arg(what, text).toStdString());
    return value;
}

double xml_to_double(const QString &text, const QString &what)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw CXmlReadError(QStringLiteral("%1: \"%2\" is not a number").arg(what, text).toStdString());
    return value;
}
