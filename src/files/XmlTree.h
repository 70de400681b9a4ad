#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

// A file that is not well-formed XML, or a value in it that does not convert.
class CXmlReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A parsed XML document held flat, in document order. The descendants of element i are exactly the
// elements i+1 .. end(i), so a search "among all descendants, in document order" is a scan of a
// range, and arbitrarily deep nesting costs no recursion.
class CXmlTree
{
public:
    static constexpr int NONE = -1;

    // Throws CXmlReadError with the parser's message, line and column.
    static CXmlTree parse(const QByteArray &bytes);

    int root() const { return nodes.empty() ? NONE : 0; }
    QString name(int element) const { return nodes[size_t(element)].name; }
    std::optional<QString> attribute(int element, const QString &name) const;
    // The element's own character content (empty for an empty element).
    QString text(int element) const { return nodes[size_t(element)].text; }

    // The first descendant of `element` with this name, or NONE.
    int first(int element, const QString &name) const;
    // Every descendant of `element` with this name, in document order.
    std::vector<int> all(int element, const QString &name) const;
    // Like first(), but a missing element is a read error that names it.
    int required(int element, const QString &name) const;

private:
    struct Node
    {
        QString name;
        std::vector<std::pair<QString, QString>> attributes;
        QString text;
        int end = 0;
    };
    std::vector<Node> nodes;
};

// Numbers as our files write them: decimal, optional sign, white space around allowed. A text that
// does not convert, or does not fit, is a CXmlReadError naming `what`.
int xml_to_int(const QString &text, const QString &what);
// A finite decimal number.
double xml_to_double(const QString &text, const QString &what);
