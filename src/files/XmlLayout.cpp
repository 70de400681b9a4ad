#include "XmlLayout.h"

#include <stdexcept>

CXmlNode CXmlNode::container(const QString &name, const QString &attribute_name, const QString &attribute_value)
{
    CXmlNode node;
    node.name = name;
    node.attribute_name = attribute_name;
    node.attribute_value = attribute_value;
    return node;
}

CXmlNode CXmlNode::text_element(const QString &name, const QString &text)
{
    CXmlNode node;
    node.name = name;
    node.is_text = true;
    node.text = text;
    return node;
}

CXmlNode &CXmlNode::add(CXmlNode child)
{
    children.push_back(std::move(child));
    return children.back();
}

namespace {

const char LINE_END[] = "\r\n";

// XML 1.0 cannot hold these at all, not even as references: a file holding one would be written
// "successfully" and then never read back.
bool is_forbidden_in_xml(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF;
}

// The four markup characters as entities. Tab, CR and LF as character references: standing as
// they are, a reader turns them into blanks in an attribute and CR LF into LF in text, and a line
// break would split the one-element-per-line layout. Every other character stands as it is.
QString escaped(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (const QChar c : raw) {
        if (is_forbidden_in_xml(c))
            throw std::runtime_error(QStringLiteral("the text \"%1\" holds the control character U+%2, which an XML file cannot hold")
                                         .arg(QString(raw).replace(c, QLatin1Char('?')))
                                         .arg(int(c.unicode()), 4, 16, QLatin1Char('0'))
                                         .toStdString());
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

QString start_tag_body(const CXmlNode &node)
{
    QString body = node.name;
    if (!node.attribute_name.isEmpty())
        body += QLatin1Char(' ') + node.attribute_name + QLatin1String("=\"") + escaped(node.attribute_value)
                + QLatin1Char('"');
    return body;
}

void write_node(const CXmlNode &node, int depth, QString &out)
{
    const QString indent(depth, QLatin1Char('\t'));
    const QString body = start_tag_body(node);
    if (node.is_text) {
        out += indent + QLatin1Char('<') + body + QLatin1Char('>') + escaped(node.text) + QLatin1String("</")
               + node.name + QLatin1Char('>') + QLatin1String(LINE_END);
    } else if (node.children.empty()) {
        out += indent + QLatin1Char('<') + body + QLatin1String("/>") + QLatin1String(LINE_END);
    } else {
        out += indent + QLatin1Char('<') + body + QLatin1Char('>') + QLatin1String(LINE_END);
        for (const CXmlNode &child : node.children)
            write_node(child, depth + 1, out);
        out += indent + QLatin1String("</") + node.name + QLatin1Char('>') + QLatin1String(LINE_END);
    }
}

} // namespace

QByteArray xml_layout_bytes(const CXmlNode &root)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + QLatin1String(LINE_END);
    write_node(root, 1, out);
    return out.toUtf8();
}
