#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// An element of the XML files the program writes. An element is either a text element (written on
// one line, also when its text is empty) or a container whose children follow on their own lines;
// a container without children is written as one empty-element tag.
struct CXmlNode
{
    QString name;
    QString attribute_name;
    QString attribute_value;
    bool is_text = false;
    QString text;
    std::vector<CXmlNode> children;

    static CXmlNode container(const QString &name, const QString &attribute_name = QString(),
                              const QString &attribute_value = QString());
    static CXmlNode text_element(const QString &name, const QString &text);
    CXmlNode &add(CXmlNode child);
};

// The one on-disk layout of our XML files: UTF-8 declaration, one element per line, one tab per level
// with the root at one tab, the four entities, tab, CR and LF as character references, CR LF after
// every line.
QByteArray xml_layout_bytes(const CXmlNode &root);
