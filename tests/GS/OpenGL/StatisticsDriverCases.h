// The drivers on which both devices offer pipeline statistics: GL 4.6, where
// the queries are core, or GL_ARB_pipeline_statistics_query before it.
#pragma once

#include "GLTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace statistics_drivers {

// `check` opens a device on the loaded driver facts and tests it against
// whether statistics must be supported there.
inline void Run(const std::function<void(bool supported)>& check)
{
    struct Case {
        const char* name;
        int minor;
        bool extension, supported;
    } cases[] = {
        {"4.5 with GL_ARB_pipeline_statistics_query", 5, true, true},
        {"4.5 without", 5, false, false},
        {"4.6", 6, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLDriverFacts facts;
        facts.minor = c.minor;
        facts.extensions = {"GL_ARB_shading_language_420pack"};
        if (c.extension)
            facts.extensions.push_back("GL_ARB_pipeline_statistics_query");
        LoadDriverFacts(facts);
        check(c.supported);
        LoadRealDriver();
    }
}

} // namespace statistics_drivers
