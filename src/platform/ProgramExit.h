#pragma once

namespace quorvel {

// Ending the program goes through one routine, so that a test sees "the program ends"
// instead of losing its own process.
class ProgramExit
{
public:
    virtual ~ProgramExit() = default;
    virtual void end(int exitCode) = 0;
};

// Leaves the event loop as soon as control returns to it; the windows and owners are
// then destroyed in order, so the machine table is still saved.
class QtProgramExit final : public ProgramExit
{
public:
    void end(int exitCode) override;
};

} // namespace quorvel
