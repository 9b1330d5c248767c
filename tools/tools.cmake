# The programs that make the show's data files at build time, and the other command-line
# tools. Each data file is regenerated when its tool changes.
add_custom_target(data ALL)
