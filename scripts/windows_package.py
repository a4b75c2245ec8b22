#!/usr/bin/python3
"""The Windows package: tarrow-midi-tool-VERSION-win64.zip and the installer
tarrow-midi-tool-VERSION-setup.exe (NSIS), from a Windows build (the windows preset).

The package holds both programs, the Qt plugins they load (the Windows platform and
the Windows style), every DLL that those import and Windows does not have (Qt's and
the MinGW runtime), a README, and the licence texts. Which DLLs go in is found by
walking the PE imports from the programs and the plugins; the walk is checked
again on what was staged: every import of every shipped file is shipped or is
Windows' own, and every shipped DLL is imported by a shipped file or is a plugin.

Usage: windows_package.py BUILD_DIR QT_PREFIX OUT_DIR VERSION
"""
import os
import shutil
import subprocess
import sys
import zipfile

import pefile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = ["src/gui/tarrow-midi-tool.exe", "src/cli/tarrow-midi.exe"]
# The plugins Qt loads by name: the platform and the style it picks on Windows.
PLUGINS = ["platforms/qwindows.dll", "styles/qwindowsvistastyle.dll"]
# Where the DLLs that Windows lacks come from, besides the Qt folder's bin/.
MINGW_DIRS = ["/usr/lib/gcc/x86_64-w64-mingw32/12-posix", "/usr/x86_64-w64-mingw32/lib"]
# Windows' own DLLs, as Wine has them (a name found there ships with Windows).
WINDOWS_DIRS = ["/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/wine/x86_64-windows"]


def imports(path):
    """The DLL names a PE file imports, directly or delay-loaded, in lower case."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]])
    names = set()
    for attribute in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT"):
        for entry in getattr(pe, attribute, []):
            names.add(entry.dll.decode("ascii").lower())
    pe.close()
    return names


def is_windows_dll(name):
    return name.startswith("api-ms-win-") or any(os.path.exists(os.path.join(d, name)) for d in WINDOWS_DIRS)


def find_dll(name, search):
    for folder in search:
        for entry in os.listdir(folder) if os.path.isdir(folder) else []:
            if entry.lower() == name:
                return os.path.join(folder, entry)
    return None


def strip(path):
    """Without the symbols and debug sections, which no program loads."""
    subprocess.run(["x86_64-w64-mingw32-strip", "--strip-unneeded", path], check=True)


def stage(build, qt, folder):
    """Copies the programs, the plugins and the DLLs they need into `folder`."""
    search = [os.path.join(qt, "bin")] + MINGW_DIRS
    for program in PROGRAMS:
        shutil.copy2(os.path.join(build, program), folder)
    for plugin in PLUGINS:
        os.makedirs(os.path.join(folder, "plugins", os.path.dirname(plugin)), exist_ok=True)
        shutil.copy2(os.path.join(qt, "plugins", plugin), os.path.join(folder, "plugins", plugin))
    pending = [os.path.join(folder, os.path.basename(p)) for p in PROGRAMS]
    pending += [os.path.join(folder, "plugins", p) for p in PLUGINS]
    for path in pending:
        strip(path)
    shipped = set()
    while pending:
        for name in sorted(imports(pending.pop())):
            if name in shipped or is_windows_dll(name):
                continue
            source = find_dll(name, search)
            if source is None:
                sys.exit(f"windows-package: {name} is imported but found neither in {search} nor among Windows' DLLs")
            target = os.path.join(folder, os.path.basename(source))
            shutil.copy2(source, target)
            strip(target)
            shipped.add(name)
            pending.append(target)
    # Qt looks for its plugins in the program's folder, not where Qt was built.
    with open(os.path.join(folder, "qt.conf"), "w", newline="\r\n") as out:
        out.write("[Paths]\nPrefix = .\nPlugins = plugins\n")


def check(folder):
    """Every import of every shipped file is shipped or Windows' own; every shipped
    DLL is imported by another shipped file or is a plugin Qt loads."""
    pe_files, problems = [], []
    for base, _, files in os.walk(folder):
        for name in files:
            if name.lower().endswith((".exe", ".dll")):
                pe_files.append(os.path.relpath(os.path.join(base, name), folder))
    top_level = {p.lower() for p in pe_files if os.sep not in p}
    imported = set()
    for relative in pe_files:
        for name in imports(os.path.join(folder, relative)):
            imported.add(name)
            if name not in top_level and not is_windows_dll(name):
                problems.append(f"{relative} imports {name}, which is neither shipped nor part of Windows")
    plugins = {os.path.join("plugins", p).replace("/", os.sep) for p in PLUGINS}
    for relative in pe_files:
        lower = os.path.basename(relative).lower()
        if relative.endswith(".dll") and relative not in plugins and lower not in imported:
            problems.append(f"{relative} is shipped but nothing loads it")
    if problems:
        sys.exit("windows-package:\n  " + "\n  ".join(problems))
    return sorted(pe_files)


def write_text(source, target, replacements=None):
    """A text file with Windows line ends (Notepad of old shows nothing else)."""
    with open(source, encoding="utf-8") as f:
        text = f.read()
    for key, value in (replacements or {}).items():
        text = text.replace(key, value)
    with open(target, "w", encoding="utf-8", newline="\r\n") as out:
        out.write(text)


def licences(qt, folder):
    os.makedirs(os.path.join(folder, "licenses", "Qt"))
    os.makedirs(os.path.join(folder, "licenses", "MinGW-w64 runtime"))
    write_text(os.path.join(ROOT, "LICENSE"), os.path.join(folder, "LICENSE.txt"))
    with open(os.path.join(qt, "debian-source.txt")) as f:
        name, version = f.read().split()
    with open(os.path.join(qt, "configure-options.txt")) as f:
        options = "".join("    " + line for line in f)
    write_text(os.path.join(ROOT, "packaging", "windows", "Qt-SOURCE.txt"),
               os.path.join(folder, "licenses", "Qt", "SOURCE.txt"),
               {"@QT_SOURCE_PACKAGE@": name, "@QT_SOURCE_VERSION@": version, "@QT_CONFIGURE_OPTIONS@": options})
    write_text(os.path.join(qt, "LGPL-3.0-only.txt"), os.path.join(folder, "licenses", "Qt", "LGPL-3.0.txt"))
    write_text(os.path.join(qt, "GPL-3.0-only.txt"), os.path.join(folder, "licenses", "Qt", "GPL-3.0.txt"))
    write_text(os.path.join(qt, "debian-copyright.txt"), os.path.join(folder, "licenses", "Qt", "copyright.txt"))
    runtime = os.path.join(folder, "licenses", "MinGW-w64 runtime")
    write_text("/usr/share/doc/gcc-mingw-w64-base/copyright", os.path.join(runtime, "libgcc and libstdc++.txt"))
    write_text("/usr/share/doc/mingw-w64-common/copyright", os.path.join(runtime, "winpthreads.txt"))
    write_text("/usr/share/common-licenses/GPL-3", os.path.join(runtime, "GPL-3.0.txt"))


def write_zip(folder, target):
    """The zip of `folder` (its name is the zip's top folder), files in a fixed order."""
    top = os.path.basename(folder)
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for base, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(base, name)
                arcname = os.path.join(top, os.path.relpath(path, folder)).replace(os.sep, "/")
                info = zipfile.ZipInfo(arcname, date_time=(2024, 1, 1, 0, 0, 0))
                info.external_attr = 0o644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read())


def nsis_lists(folder, work):
    """files.nsh installs every staged file; unfiles.nsh removes exactly those, then
    the folders they made, deepest first (only if empty: nothing else is touched)."""
    install, remove, folders = [], [], set()
    folder = os.path.abspath(folder)
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        relative_base = os.path.relpath(base, folder)
        out_dir = "$INSTDIR" if relative_base == "." else "$INSTDIR\\" + relative_base.replace(os.sep, "\\")
        if files:
            install.append(f'SetOutPath "{out_dir}"')
        for name in sorted(files):
            install.append(f'File "{os.path.join(base, name)}"')
            remove.append(f'Delete "{out_dir}\\{name}"')
        if relative_base != ".":
            folders.add(relative_base)
    for relative in sorted(folders, key=lambda p: -p.count(os.sep)):
        remove.append(f'RMDir "$INSTDIR\\{relative.replace(os.sep, chr(92))}"')
    install.append('SetOutPath "$INSTDIR"')
    for name, lines in (("files.nsh", install), ("unfiles.nsh", remove)):
        with open(os.path.join(work, name), "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    build, qt, out, version = sys.argv[1:]
    name = f"tarrow-midi-tool-{version}-win64"
    folder = os.path.join(out, name)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(folder)
    stage(build, qt, folder)
    write_text(os.path.join(ROOT, "packaging", "windows", "README.txt"), os.path.join(folder, "README.txt"),
               {"@VERSION@": version})
    licences(qt, folder)
    shipped = check(folder)
    zip_path = os.path.join(out, name + ".zip")
    write_zip(folder, zip_path)

    work = os.path.join(out, "nsis")
    os.makedirs(work)
    nsis_lists(folder, work)
    setup = os.path.join(out, f"tarrow-midi-tool-{version}-setup.exe")
    subprocess.run(["makensis", "-V2", "-INPUTCHARSET", "UTF8", f"-DVERSION={version}",
                    f"-DOUTFILE={os.path.abspath(setup)}", f"-DLISTS={os.path.abspath(work)}",
                    f"-DICON={os.path.join(ROOT, 'packaging', 'windows', 'tarrow-midi-tool.ico')}",
                    f"-DSTAGED={os.path.abspath(folder)}",
                    os.path.join(ROOT, "packaging", "windows", "installer.nsi")], check=True)
    print(f"windows-package: {zip_path} ({len(shipped)} programs and DLLs)")
    print(f"windows-package: {setup}")


if __name__ == "__main__":
    main()
