# Sourced by the whole-run benchmarks: a free loopback port, and the configuration of an nginx
# that runs from a work folder of its own (pid, logs and temporary files inside it, no access
# log, no ETag so every request is answered whole).

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# loopback_nginx_conf WORK HTTP_LINES: prints the configuration; HTTP_LINES (the types and the
# server blocks) go inside its http block.
loopback_nginx_conf() {
  local work=$1 lines=$2
  cat <<CONF
daemon on;
master_process on;
worker_processes 4;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  etag off;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
$lines}
CONF
}
