#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <string>
#include <vector>

// An OOXML package: a zip of named parts held in memory.

namespace tsubomi::xlsx {

class Package
{
public:
    /// Reads every part of a zip file; raises TsubomiError naming the file when it cannot be read
    /// or is no zip.
    static Package readFile(const QString& path);
    static Package fromBytes(const QByteArray& bytes, const QString& nameForMessages);

    bool has(const std::string& name) const { return m_parts.count(name) > 0; }
    /// The part's bytes; raises when it is missing.
    const std::string& part(const std::string& name) const;
    void setPart(const std::string& name, std::string data);
    void removePart(const std::string& name);
    /// Part names in the order they are written (the order read, new parts at the end).
    const std::vector<std::string>& partNames() const { return m_order; }

    /// The zip, deflated with the given level (1 fastest … 9 smallest).
    QByteArray toBytes(int level) const;

private:
    std::map<std::string, std::string> m_parts;
    std::vector<std::string> m_order;
};

} // namespace tsubomi::xlsx
