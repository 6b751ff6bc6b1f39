# Whole-process timing of a command beside its peer, for the benchmark scripts (sourced by them).
#
#   bench_machine                      prints the processor, cores, kernel and the load now
#   bench_pairs PAIRS LABEL_A CMD_A LABEL_B CMD_B [SETUP_A SETUP_B]
#       one warm-up run of each, then PAIRS pairs taken in turn (A B A B ...), each a whole process
#       (`bash -c CMD`, its output thrown away) timed from outside; prints each side's median and
#       range of wall seconds, of processor seconds (user and system) and of peak memory, and the
#       median and range of the pair ratios A/B of wall and of processor time.
#       A SETUP command runs before each run of its side, untimed (to remove the last output).
#       Sets BENCH_RATIO (median A/B of wall time), BENCH_MEDIAN_A / BENCH_MEDIAN_B (wall seconds)
#       and BENCH_CPU_RATIO (median A/B of processor time).
# Quote medians and ratios: on a shared machine single times drift, and the ratio of each pair,
# taken close together, drifts much less; processor time drifts less than wall time where other
# work takes the cores.

bench_machine() {
  local cpu
  cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  echo "machine: ${cpu:-unknown processor}, $(nproc) cores, Linux $(uname -r)"
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
}

# _bench_run CMD: prints "<wall seconds> <peak KiB> <processor seconds>" of one whole-process run.
_bench_run() {
  local mem start end
  mem=$(mktemp)
  start=$EPOCHREALTIME
  /usr/bin/time -f '%M %U %S' -o "$mem" bash -c "$1" >/dev/null 2>&1 || { echo "failed: $1" >&2; rm -f "$mem"; return 1; }
  end=$EPOCHREALTIME
  echo "$start $end $(tail -n1 "$mem")" | awk '{ printf "%.6f %d %.2f\n", $2 - $1, $3, $4 + $5 }'
  rm -f "$mem"
}

bench_pairs() {
  local pairs=$1 labelA=$2 cmdA=$3 labelB=$4 cmdB=$5 setupA=${6:-true} setupB=${7:-true} i a b rows=""
  bash -c "$setupA" && _bench_run "$cmdA" >/dev/null || return 1
  bash -c "$setupB" && _bench_run "$cmdB" >/dev/null || return 1
  for ((i = 0; i < pairs; i++)); do
    bash -c "$setupA" && a=$(_bench_run "$cmdA") || return 1
    bash -c "$setupB" && b=$(_bench_run "$cmdB") || return 1
    rows+="$a $b"$'\n'
  done
  local summary
  summary=$(printf '%s' "$rows" | awk -v la="$labelA" -v lb="$labelB" '
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    function range(v, n,   i, lo, hi) {
      lo = hi = v[1]; for (i = 2; i <= n; i++) { if (v[i] < lo) lo = v[i]; if (v[i] > hi) hi = v[i] }
      return lo " " hi
    }
    {
      n++; ta[n] = $1; ma[n] = $2; ca[n] = $3; tb[n] = $4; mb[n] = $5; cb[n] = $6; r[n] = $1 / $4
      c[n] = $6 > 0 ? $3 / $6 : 1
    }
    END {
      split(range(ta, n), ra); split(range(tb, n), rb); split(range(r, n), rr)
      split(range(ma, n), xa); split(range(mb, n), xb)
      split(range(ca, n), pa); split(range(cb, n), pb); split(range(c, n), rc)
      mta = median(ta, n); mtb = median(tb, n); mr = median(r, n); mc = median(c, n)
      printf "  %-34s wall median %.3f s (%.3f-%.3f), processor %.2f s (%.2f-%.2f), peak memory median %.1f MiB (%.1f-%.1f)\n", la, mta, ra[1], ra[2], median(ca, n), pa[1], pa[2], median(ma, n) / 1024, xa[1] / 1024, xa[2] / 1024
      printf "  %-34s wall median %.3f s (%.3f-%.3f), processor %.2f s (%.2f-%.2f), peak memory median %.1f MiB (%.1f-%.1f)\n", lb, mtb, rb[1], rb[2], median(cb, n), pb[1], pb[2], median(mb, n) / 1024, xb[1] / 1024, xb[2] / 1024
      printf "  time ratio %s / %s over %d pairs: median %.2f (range %.2f-%.2f); processor time %.2f (%.2f-%.2f)\n", la, lb, n, mr, rr[1], rr[2], mc, rc[1], rc[2]
      printf "RESULT %.6f %.6f %.6f %.6f\n", mr, mta, mtb, mc
    }')
  printf '%s\n' "$summary" | grep -v '^RESULT'
  read -r _ BENCH_RATIO BENCH_MEDIAN_A BENCH_MEDIAN_B BENCH_CPU_RATIO <<<"$(printf '%s\n' "$summary" | grep '^RESULT')"
}
