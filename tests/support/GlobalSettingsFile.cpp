/*
 * Keeps the settings in memory as one JSON object and writes the whole object to disk after each
 * change. The single instance picks a scratch folder, names it in the environment and writes an
 * empty object first; later changes take the lock, alter the object and write it out.
 */
#include "GlobalSettingsFile.h"

#include "ScratchFolder.h"
#include "Settings/Global.h"

#include <json/writer.h>

#include <cstdio>
#include <cstdlib>

namespace corvanti { namespace testing {

GlobalSettingsFile& GlobalSettingsFile::Instance()
{
    // Allocated on the first call and never deleted.
    static GlobalSettingsFile* file = new GlobalSettingsFile();
    return *file;
}

GlobalSettingsFile::GlobalSettingsFile()
{
    // Lives as long as the process; the folder goes with it.
    static test::ScratchFolder folder;
    m_folder = folder.Path();
    setenv("CORVANTI_PREFERENCES_DIR", m_folder.c_str(), 1);
    m_path = m_folder + "/" + Settings::Global::Domain() + ".json";
    Write();
}

void GlobalSettingsFile::Set(const std::string& key, const std::string& value)
{
    SetValue(key, Json::Value(value));
}

void GlobalSettingsFile::SetValue(const std::string& key, const Json::Value& value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_values[key] = value;
    Write();
}

void GlobalSettingsFile::Remove(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_values.removeMember(key);
    Write();
}

void GlobalSettingsFile::Reset(const Json::Value& keep)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Json::Value kept(Json::objectValue);
    // Names that are not strings or not stored are skipped, so an empty array clears everything.
    for (const Json::Value& name : keep) {
        if (name.isString() && m_values.isMember(name.asString()))
            kept[name.asString()] = m_values[name.asString()];
    }
    m_values = kept;
    Write();
}

// Callers hold m_lock, since they share one temporary name; the constructor needs no lock, as
// nobody else has the object yet.
void GlobalSettingsFile::Write()
{
    Json::StreamWriterBuilder writer;
    // Written to a new file and renamed, so that a reader never sees half of it.
    std::string temporary = m_path + ".new";
    test::ScratchFolder::WriteFile(temporary, Json::writeString(writer, m_values));
    std::rename(temporary.c_str(), m_path.c_str());
}

} }
