// Shared pieces of the device tests: the recording device and a recorder of
// assertion failures that answers Ignore.
#pragma once

#include "Assertions.h"
#include "RecordingDevice.h"

#include <string>
#include <vector>

class AssertionRecorder {
public:
    AssertionRecorder()
    {
        Messages().clear();
        SetAssertionPrompt(Record);
    }
    ~AssertionRecorder() { SetAssertionPrompt(nullptr); }

    const std::vector<std::string>& messages = Messages();

private:
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> list;
        return list;
    }
    static AssertionChoice Record(const char* text)
    {
        Messages().push_back(text);
        return AssertionChoice::Ignore;
    }
};
