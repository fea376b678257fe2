/*
 * Builds the signed request forms of the web service. Each builder begins with the version and the
 * account fields from Start, appends its own fields and finishes with Sign, so the order of the
 * calls sets the order of the fields.
 */
#include "Web/WebForms.h"

#include "IO/Protocol.h"
#include "Platform/Platform.h"

namespace corvanti { namespace control {

namespace web = IO::Protocol::HTTPS;
namespace param = IO::Protocol::HTTPS::param;

namespace {

Net::HTTPS::Params Start(const std::string& email, const std::string& password)
{
    Net::HTTPS::Params form;
    form.emplace_back(param::ver, web::version);
    form.emplace_back(param::email, email);
    form.emplace_back(param::password, password);
    return form;
}

// Must be the last step: AddSignature is given the form with all its fields and the timestamp
// already in it, and a field appended afterwards would not have been there when the signature was
// made.
Net::HTTPS::Params& Sign(Net::HTTPS::Params& form)
{
    form.emplace_back(param::timestamp, Net::HTTPS::GetTimestamp());
    Net::HTTPS::AddSignature(form);
    return form;
}

}

Net::HTTPS::Params MakeAddNodeForm(const std::string& email, const std::string& password, const std::string& name,
                                   const std::string& hid, const std::string& csr)
{
    Net::HTTPS::Params form = Start(email, password);
    form.emplace_back(param::platform, Platform::GetSystemType());
    form.emplace_back(param::name, name);
    form.emplace_back(param::hid, hid);
    form.emplace_back(param::csr, csr);
    // Sign returns a reference to the local form; returning by value copies it before the local is
    // destroyed.
    return Sign(form);
}

Net::HTTPS::Params MakeDeleteNodeForm(const std::string& email, const std::string& password, const std::string& hid)
{
    Net::HTTPS::Params form = Start(email, password);
    form.emplace_back(param::hid, hid);
    return Sign(form);
}

Net::HTTPS::Params MakeDeleteAllNodesForm(const std::string& email, const std::string& password)
{
    Net::HTTPS::Params form = Start(email, password);
    return Sign(form);
}

} }
