// corvanti-admin: the one program of Corvanti that runs with administrator rights, started by the
// application through pkexec (or directly when the application already runs as root). It takes
// fixed subcommands with plain arguments, runs no shell line built from text, and runs or installs
// only files that root alone can change.
//
//   authorize                                   nothing; shows that the user allowed the helper
//   install-package [--root FOLDER] FILE.deb    dpkg -i
//   remove-driver SCRIPT                        the old driver's "uninstall_dornix2_kext.sh"
//   uninstall-service SCRIPT                    the local service's "uninstall.sh"
//   remove-client [--root FOLDER]               dpkg -r corvanti
//
// Its first output is the line "corvanti-admin: authorised", so that the application tells a
// refused pkexec from the tool's own failure. Its exit status is the tool's (it replaces itself by
// the tool); 125 when the helper itself refuses.

#include "SafePath.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRefused = 125;
const char* const kDpkg = "/usr/bin/dpkg";
const char* const kShell = "/bin/sh";
const char* const kClientPackage = "corvanti";

int Refuse(const std::string& why)
{
    std::fprintf(stderr, "corvanti-admin: %s\n", why.c_str());
    return kRefused;
}

std::string BaseName(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int Exec(const std::vector<std::string>& arguments)
{
    std::fflush(stdout);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Nothing of the caller's environment reaches the tools.
    char path[] = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    char frontend[] = "DEBIAN_FRONTEND=noninteractive";
    char* environment[] = { path, frontend, nullptr };
    ::execve(argv[0], argv.data(), environment);
    return Refuse(std::string("cannot run ") + argv[0] + ": " + std::strerror(errno));
}

// Takes "--root FOLDER" off the front of args into dpkgArguments.
bool TakeRoot(std::vector<std::string>& args, std::vector<std::string>& dpkgArguments, std::string& problem)
{
    if (args.empty() || args.front() != "--root")
        return true;
    if (args.size() < 2) {
        problem = "--root needs a folder";
        return false;
    }
    std::string folder;
    if (!ResolveRootOwnedPath(args[1], true, folder, problem))
        return false;
    dpkgArguments.push_back("--root=" + folder);
    args.erase(args.begin(), args.begin() + 2);
    return true;
}

int InstallPackage(std::vector<std::string> args)
{
    std::vector<std::string> dpkg{ kDpkg };
    std::string problem;
    if (!TakeRoot(args, dpkg, problem))
        return Refuse(problem);
    if (args.size() != 1 || !EndsWith(args[0], ".deb"))
        return Refuse("install-package takes [--root FOLDER] FILE.deb");
    std::string file;
    if (!ResolveRootOwnedPath(args[0], false, file, problem))
        return Refuse(problem);
    dpkg.push_back("-i");
    dpkg.push_back(file);
    return Exec(dpkg);
}

int RunScript(const std::vector<std::string>& args, const char* subcommand, const char* scriptName)
{
    if (args.size() != 1 || BaseName(args[0]) != scriptName)
        return Refuse(std::string(subcommand) + " takes the path of " + scriptName);
    std::string script, problem;
    if (!ResolveRootOwnedPath(args[0], false, script, problem))
        return Refuse(problem);
    return Exec({ kShell, script });
}

int RemoveClient(std::vector<std::string> args)
{
    std::vector<std::string> dpkg{ kDpkg };
    std::string problem;
    if (!TakeRoot(args, dpkg, problem))
        return Refuse(problem);
    if (!args.empty())
        return Refuse("remove-client takes [--root FOLDER]");
    dpkg.push_back("-r");
    dpkg.push_back(kClientPackage);
    return Exec(dpkg);
}

} // namespace

int main(int argc, char** argv)
{
    std::fputs("corvanti-admin: authorised\n", stdout);
    std::fflush(stdout);
    if (::geteuid() != 0)
        return Refuse("needs administrator rights");
    if (argc < 2)
        return Refuse("no subcommand");
    const std::string subcommand = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (subcommand == "authorize")
        return args.empty() ? 0 : Refuse("authorize takes no arguments");
    if (subcommand == "install-package")
        return InstallPackage(args);
    if (subcommand == "remove-driver")
        return RunScript(args, "remove-driver", "uninstall_dornix2_kext.sh");
    if (subcommand == "uninstall-service")
        return RunScript(args, "uninstall-service", "uninstall.sh");
    if (subcommand == "remove-client")
        return RemoveClient(args);
    return Refuse("unknown subcommand " + subcommand);
}
