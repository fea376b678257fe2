/*
 * Makes the test certificates on first use by running a Python script into a scratch folder, and
 * hands out paths and texts from it. UseTestRootCA builds on that: it writes a preferences file
 * naming ca.pem and points the process's environment at its folder. Both keep their scratch
 * folders in function statics, so the work is done once and the files stay until the process ends.
 */
#include "TestPki.h"

#include "ChildProcess.h"
#include "ScratchFolder.h"
#include "Settings/Global.h"

#include <json/value.h>
#include <json/writer.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvanti { namespace test {

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const TestPki& TestPki::Get()
{
    static const TestPki* pki = [] {
        static ScratchFolder folder;
        const ProgramResult made = RunProgram(
            { "/usr/bin/python3", CORVANTI_TEST_SOURCE_DIR "/support/make_test_pki.py", folder.Path() },
            { "PATH=/usr/bin:/bin" }, 120000);
        // A throw leaves the static unset, so the next Get runs the script again.
        if (!made.finished || made.exitCode != 0)
            throw std::runtime_error("make_test_pki.py failed: " + made.err);
        TestPki* made_pki = new TestPki();
        made_pki->m_folder = folder.Path();
        return made_pki;
    }();
    return *pki;
}

std::string TestPki::Text(const std::string& file) const
{
    return ReadWholeFile(Path(file));
}

void UseTestRootCA()
{
    // A test that runs this program again with preferences of its own says so.
    if (std::getenv("CORVANTI_TEST_OWN_PREFERENCES"))
        return;
    static const bool done = [] {
        static ScratchFolder preferences;
        Json::Value settings(Json::objectValue);
        settings["ca_file"] = TestPki::Get().Path("ca.pem");
        Json::StreamWriterBuilder builder;
        // The file is in place before the variable that leads to it is set.
        ScratchFolder::WriteFile(preferences / (Settings::Global::Domain() + ".json"),
                                 Json::writeString(builder, settings));
        ::setenv("CORVANTI_PREFERENCES_DIR", preferences.Path().c_str(), 1);
        return true;
    }();
    (void)done;
}

} }
