// The C-like lower bound of a batch dump, for bench/dump_all_vs_lower_bound.sh:
// writes the files of one folder into another with nothing but open, write and
// close, then one sync of the whole file system at the end.
//   tarrow_bench_write_files FROM_FOLDER TO_FOLDER
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FROM_FOLDER TO_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string from = std::string(argv[1]) + "/";
  const std::string to = std::string(argv[2]) + "/";
  // The bytes first, as the tool has them in memory before it writes.
  std::vector<std::pair<std::string, std::string>> files;
  DIR* dir = opendir(from.c_str());
  if (!dir) {
    std::perror(argv[1]);
    return 1;
  }
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string bytes;
    std::FILE* in = std::fopen((from + entry->d_name).c_str(), "rb");
    if (!in) continue;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
    std::fclose(in);
    files.emplace_back(entry->d_name, std::move(bytes));
  }
  closedir(dir);
  for (const auto& [name, bytes] : files) {
    const int fd = ::open((to + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  const int folder = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || ::syncfs(folder) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  ::close(folder);
  return 0;
}
