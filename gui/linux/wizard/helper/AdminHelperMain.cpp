// corvanti-admin: the one program of Corvanti that runs with administrator rights, started by the
// application through pkexec (or directly when the application already runs as root). It takes
// fixed subcommands, runs no shell line built from text, and runs or installs only files at their
// fixed places that root alone can change, each opened once, checked open and run through its
// descriptor.
//
//   authorize                   nothing; shows that the user allowed the helper
//   install-package FILE.deb    dpkg -i of a package that the application carries: FILE is
//                               <resources>/<"name" of an entry of "Installers" in Info.json>.deb
//   remove-driver               the old driver's <resources>/uninstall_dornix2_kext.sh
//   uninstall-service           the local service's
//                               /Library/Frameworks/Corvanti.framework/Resources/uninstall.sh
//   remove-client               dpkg -r corvanti
//
// <resources> is ../share/corvanti beside the helper's own folder. The build for the tests alone
// also takes "--root FOLDER" (dpkg's administrative root, under which the local service's script
// is looked for) and "--resources FOLDER" right after the subcommand.
//
// Its first output is the line "corvanti-admin: authorised", so that the application tells a
// refused pkexec from the tool's own failure. Its exit status is the tool's (it replaces itself by
// the tool); 125 when the helper itself refuses.

#include "CleanStart.h"
#include "InstallerFiles.h"
#include "SafePath.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRefused = 125;
const char* const kDpkg = "/usr/bin/dpkg";
const char* const kShell = "/bin/sh";
const char* const kClientPackage = "corvanti";
const char* const kDriverScript = "uninstall_dornix2_kext.sh";
const char* const kServiceScriptFolder = "/Library/Frameworks/Corvanti.framework/Resources";
const char* const kServiceScript = "uninstall.sh";

struct Places
{
    std::string dpkgRoot;    // "" for the machine's own
    std::string resources;
};

int Refuse(const std::string& why)
{
    std::fprintf(stderr, "corvanti-admin: %s\n", why.c_str());
    return kRefused;
}

std::string DefaultResourceFolder()
{
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return std::string();
    const std::string path(exe, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/')) + "/../share/corvanti";
}

// Replaces the helper by the tool; keepFd (when not -1) stays open for it.
int Exec(const std::vector<std::string>& arguments, int keepFd)
{
    std::fflush(stdout);
    if (keepFd >= 0 && ::fcntl(keepFd, F_SETFD, 0) != 0)
        return Refuse(std::string("cannot pass the file on: ") + std::strerror(errno));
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

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

std::vector<std::string> Dpkg(const Places& places)
{
    std::vector<std::string> dpkg{ kDpkg };
    if (!places.dpkgRoot.empty())
        dpkg.push_back("--root=" + places.dpkgRoot);
    return dpkg;
}

#ifdef CORVANTI_ADMIN_TESTING
// Takes "--root FOLDER" and "--resources FOLDER" off the front of args.
bool TakeTestOptions(std::vector<std::string>& args, Places& places, std::string& problem)
{
    while (!args.empty() && (args.front() == "--root" || args.front() == "--resources")) {
        if (args.size() < 2) {
            problem = args.front() + " needs a folder";
            return false;
        }
        std::string resolved;
        const int folder = OpenRootOwnedFolder(args[1], resolved, problem);
        if (folder < 0)
            return false;
        ::close(folder);
        (args.front() == "--root" ? places.dpkgRoot : places.resources) = resolved;
        args.erase(args.begin(), args.begin() + 2);
    }
    return true;
}
#endif

int InstallPackage(const std::vector<std::string>& args, const Places& places)
{
    const std::string::size_type slash = args.size() == 1 ? args[0].rfind('/') : std::string::npos;
    if (slash == std::string::npos)
        return Refuse("install-package takes the path of a package that the application carries");
    const std::string folderPath = slash == 0 ? "/" : args[0].substr(0, slash);
    const std::string file = args[0].substr(slash + 1);
    std::string resources, problem;
    const int folder = OpenRootOwnedFolder(places.resources, resources, problem);
    if (folder < 0)
        return Refuse(problem);
    char given[PATH_MAX];
    if (::realpath(folderPath.c_str(), given) == nullptr || resources != given)
        return Refuse(args[0] + ": not in the application's resource folder " + resources);
    std::set<std::string> carried;
    if (!ReadInstallerFiles(folder, resources, carried, problem))
        return Refuse(problem);
    if (carried.count(file) == 0)
        return Refuse(args[0] + ": not a package that the application carries");
    const int package = OpenRootOwnedFileAt(folder, resources, file, problem);
    if (package < 0)
        return Refuse(problem);
    std::vector<std::string> dpkg = Dpkg(places);
    dpkg.push_back("-i");
    dpkg.push_back(DescriptorPath(package));
    return Exec(dpkg, package);
}

int RunScript(const std::vector<std::string>& args, const char* subcommand, const std::string& folderPath, const char* name)
{
    if (!args.empty())
        return Refuse(std::string(subcommand) + " takes no arguments");
    std::string resolved, problem;
    const int folder = OpenRootOwnedFolder(folderPath, resolved, problem);
    if (folder < 0)
        return Refuse(problem);
    const int script = OpenRootOwnedFileAt(folder, resolved, name, problem);
    if (script < 0)
        return Refuse(problem);
    return Exec({ kShell, DescriptorPath(script) }, script);
}

int RemoveClient(const std::vector<std::string>& args, const Places& places)
{
    if (!args.empty())
        return Refuse("remove-client takes no arguments");
    std::vector<std::string> dpkg = Dpkg(places);
    dpkg.push_back("-r");
    dpkg.push_back(kClientPackage);
    return Exec(dpkg, -1);
}

} // namespace

int main(int argc, char** argv)
{
    std::string problem;
    if (!OpenStandardDescriptors(problem))
        return Refuse(problem);
    std::fputs("corvanti-admin: authorised\n", stdout);
    std::fflush(stdout);
    if (::geteuid() != 0)
        return Refuse("needs administrator rights");
    // Nothing the caller left open, nor its signal settings, limits, working folder or file mode
    // mask, reaches the tools either.
    if (!ResetSignals(problem) || !CloseInheritedDescriptors(problem) || !ResetResourceLimits(problem))
        return Refuse(problem);
    if (::chdir("/") != 0)
        return Refuse(std::string("cannot work in /: ") + std::strerror(errno));
    ::umask(022);
    if (argc < 2)
        return Refuse("no subcommand");
    const std::string subcommand = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    Places places{ std::string(), DefaultResourceFolder() };
#ifdef CORVANTI_ADMIN_TESTING
    if (!TakeTestOptions(args, places, problem))
        return Refuse(problem);
#endif
    if (subcommand == "authorize")
        return args.empty() ? 0 : Refuse("authorize takes no arguments");
    if (subcommand == "install-package")
        return InstallPackage(args, places);
    if (subcommand == "remove-driver")
        return RunScript(args, "remove-driver", places.resources, kDriverScript);
    if (subcommand == "uninstall-service")
        return RunScript(args, "uninstall-service", places.dpkgRoot + kServiceScriptFolder, kServiceScript);
    if (subcommand == "remove-client")
        return RemoveClient(args, places);
    return Refuse("unknown subcommand " + subcommand);
}
