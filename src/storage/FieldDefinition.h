#pragma once

#include <QString>

namespace quorvel {

// The codes are those stored in the `fields` table of every record database file.
enum class FieldType { Single = 5, DateTime = 8, Text = 10 };

// One field of a record database schema. The width counts GBK bytes and matters for text
// fields only; it is enforced where input is typed, never by the database.
struct FieldDefinition
{
    QString name;
    FieldType type = FieldType::Text;
    int maxLength = 20;

    friend bool operator==(const FieldDefinition&, const FieldDefinition&) = default;
};

} // namespace quorvel
