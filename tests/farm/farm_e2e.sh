#!/usr/bin/env bash
# End-to-end test of roto-farm with the real roto: renders the 8 frames of a tiny shot as 4
# chunks and compares every frame byte for byte with a serial one-process run, then checks that
# failing chunks (no viewport) make roto-farm exit non-zero.
#
#   farm_e2e.sh local ROTO ROTO_FARM   chunks as processes on this node (no Slurm needed)
#   farm_e2e.sh slurm ROTO ROTO_FARM   chunks as a job array on a single-node Slurm cluster that
#                                      this script starts in a temporary folder, on loopback
#                                      only, and stops from its exit trap
#
# Exit status 77 (skipped) when Slurm is not installed or we are not root, unless CI is set.
set -euo pipefail

mode=$1
roto=$(realpath "$2")
farm=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)

# roto and the chunks see no frame variables and no display; sanitizer builds keep quiet about
# the program's deliberate end-of-run leaks.
unset minframe maxframe step viewport curframe firstframe lastframe DISPLAY
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

work=$(mktemp -d /tmp/roto-farm-e2e.XXXXXX)
chmod 755 "$work"
pids=()

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cleanup() {
    local status=$?
    # Jobs still on our private cluster (after a failure) end before its daemons do.
    if [ -n "${SLURM_CONF:-}" ] && [ ${#pids[@]} -eq 3 ]; then
        scancel --user="$(id -un)" 2>/dev/null || true
        sleep 1
    fi
    # Stop the daemons we started, newest first, by pid.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ "$status" -ne 0 ] && [ -d "$work/cluster" ]; then
        for log in "$work"/cluster/*.log; do
            echo "---- $(basename "$log") (last lines)" >&2
            tail -n 15 "$log" >&2 || true
        done
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

skip() {
    if [ -n "${CI:-}" ]; then
        fail "$* (in CI the cluster test must run)"
    fi
    echo "SKIP: $*"
    exit 77
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for() { # seconds, description, command...
    local seconds=$1 what=$2
    shift 2
    for _ in $(seq $((seconds * 10))); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    fail "$what did not come up within $seconds s"
}

node_idle() {
    [ "$(sinfo -h -n localhost -o %T 2>/dev/null)" = idle ]
}

start_cluster() {
    for tool in munged slurmctld slurmd sbatch scontrol sinfo; do
        command -v "$tool" >/dev/null || skip "Slurm is not installed ($tool not found)"
    done
    [ "$(id -u)" -eq 0 ] || skip "the cluster test needs root to run slurmd"

    local c=$work/cluster
    mkdir -p "$c/munge" "$c/state" "$c/spool"
    # munged refuses a socket in a folder that others cannot enter unless forced.
    chmod 755 "$c" "$c/munge"
    head -c 1024 /dev/urandom >"$c/munge.key"
    chmod 400 "$c/munge.key"
    munged --foreground --force --key-file="$c/munge.key" --socket="$c/munge/munge.sock" \
        --pid-file="$c/munged.pid" --log-file="$c/munged.log" --seed-file="$c/munged.seed" \
        >"$c/munged.out" 2>&1 &
    pids+=($!)
    wait_for 20 munged test -S "$c/munge/munge.sock"

    local ctld_port slurmd_port
    ctld_port=$(free_port)
    slurmd_port=$(free_port)
    while [ "$slurmd_port" = "$ctld_port" ]; do
        slurmd_port=$(free_port)
    done
    cat >"$c/slurm.conf" <<EOF
ClusterName=rotofarm
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$c/munge/munge.sock
StateSaveLocation=$c/state
SlurmdSpoolDir=$c/spool
SlurmctldPidFile=$c/slurmctld.pid
SlurmdPidFile=$c/slurmd.pid
SlurmctldLogFile=$c/slurmctld.log
SlurmdLogFile=$c/slurmd.log
# The cgroup plugins report jobs COMPLETED without running them here.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
ReturnToService=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=farm Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
    export SLURM_CONF=$c/slurm.conf
    slurmctld -D -i -f "$SLURM_CONF" >"$c/slurmctld.out" 2>&1 &
    pids+=($!)
    wait_for 30 slurmctld scontrol ping
    slurmd -D -N localhost -f "$SLURM_CONF" >"$c/slurmd.out" 2>&1 &
    pids+=($!)
    wait_for 60 "the node" node_idle
}

cd "$work"
python3 -B "$here/mkshot.py" "$work"

farm_args=(--chunk 2 --logs "$work/logs")
case $mode in
local)
    # Found beside roto, as it ships.
    [ "$(dirname "$farm")" = "$(dirname "$roto")" ] || fail "roto-farm is not beside roto"
    farm_args+=(--local)
    ;;
slurm)
    start_cluster
    # A broken cluster must fail the test, not hang it.
    farm_args+=(--roto "$roto" --poll 0.2 --timeout 45)
    ;;
*) fail "unknown mode $mode" ;;
esac

# render_and_compare DOCUMENT FARM_PREFIX [FARM_ARGS...]: a serial one-process run of the 8
# frames into serial/, then the farm run as 4 chunks; every frame byte for byte the same.
render_and_compare() {
    local doc=$1 prefix=$2
    shift 2
    rm -rf serial "$(dirname "$prefix")"
    mkdir serial "$(dirname "$prefix")"
    "$roto" "$doc" -batch -V 0 0 47 31 -a 1 -z 8 -o serial/f. >serial.log 2>&1 ||
        fail "serial roto run of $doc: $(cat serial.log)"
    local start=$SECONDS status=0
    "$farm" "${farm_args[@]}" -- "$doc" -V 0 0 47 31 -a 1 -z 8 "$@" >farm.log 2>&1 || status=$?
    cat farm.log
    [ "$status" -eq 0 ] || fail "roto-farm exited with status $status for $doc"
    echo "farm run of $doc: $((SECONDS - start)) s"
    if [ "$mode" = slurm ]; then
        grep -q '^roto-farm: submitted job array [0-9]*: 4 chunks$' farm.log ||
            fail "the chunks did not go to Slurm"
    fi
    for i in 1 2 3 4; do
        grep -q "^chunk $i/4 frames $((2 * i - 1))-$((2 * i)): COMPLETED$" farm.log ||
            fail "no COMPLETED line for chunk $i"
    done
    [ "$(ls serial | wc -l)" -eq 8 ] || fail "the serial run wrote $(ls serial)"
    [ "$(ls "$(dirname "$prefix")" | wc -l)" -eq 8 ] || fail "the farm wrote $(ls "$(dirname "$prefix")")"
    for name in serial/*; do
        cmp "$name" "$prefix${name#serial/f.}" || fail "$doc: $name differs from the farm's"
    done
}

# Under the document's own output prefix, out/doc.
render_and_compare shot.mp out/doc.
# Over a background sequence, whose frames count from the first frame of the whole range.
render_and_compare shot_bg.mp bgout/f. -o bgout/f.

# Without a viewport every chunk fails; roto-farm must say so and exit non-zero.
status=0
"$farm" "${farm_args[@]}" -- shot.mp -a 1 -z 8 -o bad/f. >fail.log 2>&1 || status=$?
cat fail.log
[ "$status" -eq 1 ] || fail "roto-farm exited with status $status for failing chunks"
[ "$(grep -c '^chunk [1-4]/4 frames [0-9-]*: FAILED' fail.log)" -eq 4 ] ||
    fail "not every chunk reported FAILED"
grep -q 'need to specify viewport with -V' fail.log || fail "roto's message is not shown"
echo "PASS: $mode"
