#pragma once

#include <QString>

namespace quorvel {

// Opens a file in the system's default viewer.
class DocumentOpener
{
public:
    virtual ~DocumentOpener() = default;
    virtual bool open(const QString& path) = 0;
};

class QtDocumentOpener final : public DocumentOpener
{
public:
    bool open(const QString& path) override;
};

} // namespace quorvel
