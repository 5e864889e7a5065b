# Shared helpers of the measurement and endurance scripts (sourced).

# A private copy of a program beside its own configuration file: the program
# reads the file named on its command line from its own folder.
# stage_program BUILD_DIR DEST_DIR
stage_program() {
    local build=$1 dest=$2
    mkdir -p "$dest"
    cp "$build/brenlo/app/brenlo" "$dest/brenlo"
}

# Free UDP/TCP port picked by the kernel.
free_port() {
    /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# CPU time of a process in nanoseconds, summed over its threads (the
# scheduler's own account; finer than the ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'; }

# A field of /proc/PID/status in kB (VmRSS, VmHWM, ...).
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

# Number of open file descriptors of a process.
fd_count() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }

# Waits until FILE contains a line matching REGEX (at most SECONDS).
wait_for_line() {
    local file=$1 regex=$2 seconds=$3 end=$((SECONDS + $3))
    while ((SECONDS < end)); do
        grep -qE "$regex" "$file" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}
